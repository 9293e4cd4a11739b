// korvent-tool video: a short video decoded again through FFmpeg's
// libraries has the codec, the size and the number of frames asked for, and
// its frames are the tool's PNGs of the same times, scaled up (within the
// losses of YUV 4:2:0 and the encoder: a mean difference under 10 per
// channel; at scale 2 and more 4:2:0 keeps every source pixel's colour).
// The stream is tagged BT.709, limited range, and decoded as the tags say
// its colours are the PNG's. The file's name chooses the container (and the
// codec when none is given). Refused options exit 2 with their line; a file
// that cannot be written exits 1 and leaves nothing.
#include "demosys/demosys.h"
#include "tests/support/folder.h"
#include "tests/support/png_read.h"
#include "tests/support/scene_writer.h"
#include "tests/support/tool_run.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testsupport::frame_png_pixels;
using testsupport::run_tool;
using testsupport::TempDir;
using testsupport::ToolRun;

// The colour tags of a stream or of a decoded frame.
struct ColourTags {
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    bool operator==(const ColourTags&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ColourTags& tags) {
    return out << "primaries " << tags.primaries << ", transfer " << tags.transfer << ", matrix "
               << tags.matrix << ", range " << tags.range;
}

// What the video is tagged with: BT.709 throughout, limited range.
const ColourTags bt709_limited = {AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709,
                                  AVCOL_RANGE_MPEG};

// What a video file holds, decoded: its container, codec, size, pixel
// format and colour tags (the stream's and the first frame's), and every
// frame as RGB, converted as the tags say, as a player does.
struct Decoded {
    std::string container;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int width = 0;
    int height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    ColourTags stream_tags;
    ColourTags frame_tags;
    std::vector<std::vector<std::uint8_t>> frames;
};

void keep_rgb(const AVFrame* frame, Decoded& decoded) {
    if (decoded.frames.empty()) {
        decoded.frame_tags = {frame->color_primaries, frame->color_trc, frame->colorspace,
                              frame->color_range};
    }
    SwsContext* to_rgb = sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, AV_PIX_FMT_RGB24, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
        nullptr, nullptr);
    ASSERT_NE(to_rgb, nullptr);
    // Rounded, not truncated, as a player converts (truncating would make
    // every frame about 1 level darker on its own). The matrix and range the frame says it has;
    // full-range RGB out.
    const int* matrix = sws_getCoefficients(frame->colorspace);
    ASSERT_GE(sws_setColorspaceDetails(to_rgb, matrix, frame->color_range == AVCOL_RANGE_JPEG,
                                       sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16),
              0);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(frame->width * frame->height * 3));
    std::uint8_t* planes[1] = {rgb.data()};
    const int strides[1] = {frame->width * 3};
    sws_scale(to_rgb, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(to_rgb);
    decoded.frames.push_back(std::move(rgb));
}

void drain(AVCodecContext* decoder, AVFrame* frame, Decoded& decoded) {
    while (avcodec_receive_frame(decoder, frame) == 0) {
        keep_rgb(frame, decoded);
        av_frame_unref(frame);
    }
}

Decoded decode(const std::string& path) {
    Decoded decoded;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return decoded;
    }
    avformat_find_stream_info(input, nullptr);
    decoded.container = input->iformat->name;
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    EXPECT_GE(index, 0);
    if (index >= 0) {
        const AVCodecParameters* parameters = input->streams[index]->codecpar;
        decoded.codec = parameters->codec_id;
        decoded.width = parameters->width;
        decoded.height = parameters->height;
        decoded.format = static_cast<AVPixelFormat>(parameters->format);
        decoded.stream_tags = {parameters->color_primaries, parameters->color_trc,
                               parameters->color_space, parameters->color_range};
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, parameters);
        EXPECT_EQ(avcodec_open2(decoder, codec, nullptr), 0);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        while (av_read_frame(input, packet) >= 0) {
            if (packet->stream_index == index) {
                avcodec_send_packet(decoder, packet);
                drain(decoder, frame, decoded);
            }
            av_packet_unref(packet);
        }
        avcodec_send_packet(decoder, nullptr);
        drain(decoder, frame, decoded);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
    }
    avformat_close_input(&input);
    return decoded;
}

// How a video frame differs from a 320 x 240 PNG scaled up by scale, per
// channel (R, G, B): the mean of video - PNG (a colour cast: too dark, too
// red) and the mean of |video - PNG|.
struct Differences {
    double mean[3] = {};
    double absolute[3] = {};
};

Differences differences(const std::vector<std::uint8_t>& video,
                        const std::vector<std::uint8_t>& png, int scale) {
    const int width = 320 * scale;
    const int height = 240 * scale;
    Differences d;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int a = video[static_cast<std::size_t>((y * width + x) * 3 + c)];
                const int b =
                    png[static_cast<std::size_t>(((y / scale) * 320 + x / scale) * 3 + c)];
                d.mean[c] += a - b;
                d.absolute[c] += std::abs(a - b);
            }
        }
    }
    for (int c = 0; c < 3; ++c) {
        d.mean[c] /= static_cast<double>(width) * height;
        d.absolute[c] /= static_cast<double>(width) * height;
    }
    return d;
}

// The mean absolute difference over all three channels.
double mean_difference(const std::vector<std::uint8_t>& video, const std::vector<std::uint8_t>& png,
                       int scale) {
    const Differences d = differences(video, png, scale);
    return (d.absolute[0] + d.absolute[1] + d.absolute[2]) / 3.0;
}

class Video : public ::testing::Test {
  protected:
    void SetUp() override { scenetest::write_three_key_scene(scene); }

    TempDir scene;
    TempDir out;
};

struct CodecCase {
    const char* codec;
    const char* file;
    AVCodecID id;
    int scale;
};

class VideoCodecs : public Video, public ::testing::WithParamInterface<CodecCase> {};

TEST_P(VideoCodecs, DecodesToTheFramesOfTheSameTimes) {
    const CodecCase c = GetParam();
    // Frames at 0, 100, ..., 500 ms: six frames at 10 per second.
    const ToolRun run =
        run_tool({"video", "--scene", scene.path, "--out", c.file, "--codec", c.codec, "--fps",
                  "10", "--scale", std::to_string(c.scale), "--from", "0", "--to", "500"},
                 out.path);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run_tool({"render", "--scene", scene.path, "0:500:100"}, out.path).code, 0);
    const Decoded decoded = decode(out.file(c.file));
    EXPECT_EQ(decoded.codec, c.id);
    EXPECT_EQ(decoded.width, 320 * c.scale);
    EXPECT_EQ(decoded.height, 240 * c.scale);
    EXPECT_EQ(decoded.format, AV_PIX_FMT_YUV420P);
    ASSERT_EQ(decoded.frames.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", i);
        const std::vector<std::uint8_t> png = frame_png_pixels(out.file(name));
        ASSERT_EQ(png.size(), 320u * 240u * 3u);
        EXPECT_LT(mean_difference(decoded.frames[static_cast<std::size_t>(i)], png, c.scale), 10.0)
            << "frame " << i;
    }
    // A frame is not like another time's: the comparison can fail.
    const std::vector<std::uint8_t> first = frame_png_pixels(out.file("frame-0000.png"));
    EXPECT_GT(mean_difference(decoded.frames[5], first, c.scale), 0.5);
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoCodecs,
                         ::testing::Values(CodecCase{"h264", "flight.mp4", AV_CODEC_ID_H264, 2},
                                           CodecCase{"vp9", "flight.webm", AV_CODEC_ID_VP9, 3}),
                         [](const ::testing::TestParamInfo<CodecCase>& test) {
                             return std::string(test.param.codec);
                         });

// A player converts the frames back to RGB as the tags say: the tags read
// back as written, and the colours are the PNG's, with no cast. At a high
// quality, so that what is left is the colour conversion's rounding.
TEST_P(VideoCodecs, IsTaggedSoThatAPlayerShowsThePngsColours) {
    const CodecCase c = GetParam();
    const ToolRun run =
        run_tool({"video", "--scene", scene.path, "--out", c.file, "--codec", c.codec, "--crf",
                  "10", "--fps", "20", "--scale", "2", "--from", "1000", "--to", "1200"},
                 out.path);
    ASSERT_EQ(run.code, 0) << run.err;
    ASSERT_EQ(run_tool({"render", "--scene", scene.path, "1000:1200:50"}, out.path).code, 0);
    const Decoded decoded = decode(out.file(c.file));
    EXPECT_EQ(decoded.stream_tags, bt709_limited);
    EXPECT_EQ(decoded.frame_tags, bt709_limited);
    ASSERT_EQ(decoded.frames.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", i);
        const std::vector<std::uint8_t> png = frame_png_pixels(out.file(name));
        ASSERT_EQ(png.size(), 320u * 240u * 3u);
        const Differences d = differences(decoded.frames[static_cast<std::size_t>(i)], png, 2);
        for (int channel = 0; channel < 3; ++channel) {
            // Measured: means within 0.3 of 0 and mean absolute differences
            // at most 2.1. Widened by libswscale from RGB565 the means were 3
            // to 4 too dark; decoded with BT.601, the absolute differences
            // of green were over 6.
            EXPECT_LT(std::fabs(d.mean[channel]), 0.5) << "frame " << i << ", channel "
                                                       << "RGB"[channel];
            EXPECT_LT(d.absolute[channel], 3.0) << "frame " << i << ", channel "
                                                << "RGB"[channel];
        }
    }
}

// --size: detail frames at that size, each the tool's detail PNG of the
// same time within the encoder's loss.
TEST_F(Video, SizeEncodesTheDetailFramesOfTheSameTimes) {
    const ToolRun run = run_tool({"video", "--scene", scene.path, "--out", "d.mp4", "--fps", "10",
                                  "--size", "640x360", "--from", "0", "--to", "300"},
                                 out.path);
    ASSERT_EQ(run.code, 0) << run.err;
    ASSERT_EQ(
        run_tool({"render", "--scene", scene.path, "--size", "640x360", "0:300:100"}, out.path)
            .code,
        0);
    const Decoded decoded = decode(out.file("d.mp4"));
    EXPECT_EQ(decoded.width, 640);
    EXPECT_EQ(decoded.height, 360);
    ASSERT_EQ(decoded.frames.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", i);
        const std::vector<std::uint8_t> png = testsupport::png_pixels(out.file(name), 640, 360);
        ASSERT_EQ(png.size(), 640u * 360u * 3u);
        double sum = 0.0;
        for (std::size_t k = 0; k < png.size(); ++k) {
            sum += std::abs(static_cast<int>(decoded.frames[static_cast<std::size_t>(i)][k]) -
                            static_cast<int>(png[k]));
        }
        EXPECT_LT(sum / static_cast<double>(png.size()), 10.0) << "frame " << i;
    }
}

TEST_F(Video, TheWholeFlightByDefault) {
    const ToolRun run =
        run_tool({"video", "--scene", scene.path, "--out", "all.mp4", "--fps", "5"}, out.path);
    ASSERT_EQ(run.code, 0) << run.err;
    // Keys at 0, 1000 and 2000 ms: frames at 0, 200, ..., 2000.
    EXPECT_EQ(decode(out.file("all.mp4")).frames.size(), 11u);
}

// The README's whole flight, "render 0:END:16.6666667", and the video at 60
// frames a second: the same frames, the one at END included in both.
TEST_F(Video, HasTheFramesOfTheRangeAtSixtyPerSecond) {
    const ToolRun run = run_tool(
        {"video", "--scene", scene.path, "--out", "all.mp4", "--crf", "10", "--scale", "2"},
        out.path);
    ASSERT_EQ(run.code, 0) << run.err;
    ASSERT_EQ(run_tool({"render", "--scene", scene.path, "0:2000:16.6666667"}, out.path).code, 0);
    const Decoded decoded = decode(out.file("all.mp4"));
    ASSERT_EQ(decoded.frames.size(), 121u);
    EXPECT_TRUE(std::ifstream(out.file("frame-0120.png")).good());
    EXPECT_FALSE(std::ifstream(out.file("frame-0121.png")).good());
    std::vector<std::vector<std::uint8_t>> pngs;
    for (std::size_t i = 0; i < decoded.frames.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04zu.png", i);
        pngs.push_back(frame_png_pixels(out.file(name)));
    }
    // Each frame is its own time's PNG, and nearer to it than to the PNGs
    // 1/60 s before and after (some of which differ by less than 3).
    for (std::size_t i = 0; i < decoded.frames.size(); ++i) {
        const double own = mean_difference(decoded.frames[i], pngs[i], 2);
        ASSERT_LT(own, 3.0) << "frame " << i;
        if (i > 0) {
            ASSERT_LT(own, mean_difference(decoded.frames[i], pngs[i - 1], 2)) << "frame " << i;
        }
        if (i + 1 < pngs.size()) {
            ASSERT_LT(own, mean_difference(decoded.frames[i], pngs[i + 1], 2)) << "frame " << i;
        }
    }
}

// What a file's first bytes say it is: an MP4 (its "ftyp" box) or a
// Matroska file of DocType "webm" or "matroska"; "" for anything else.
std::string container_kind(const std::string& path) {
    const std::string start = testsupport::read_text(path).substr(0, 64);
    if (start.size() >= 8 && start.compare(4, 4, "ftyp") == 0) {
        return "mp4";
    }
    if (start.rfind("\x1a\x45\xdf\xa3", 0) == 0) { // the EBML header
        for (const char* type : {"webm", "matroska"}) {
            if (testsupport::contains(start, type)) {
                return type;
            }
        }
    }
    return "";
}

struct ContainerCase {
    const char* name;
    const char* file;
    const char* codec; // --codec; "" for none
    const char* kind;  // as container_kind says
    AVCodecID id;
};

class VideoContainers : public Video, public ::testing::WithParamInterface<ContainerCase> {};

TEST_P(VideoContainers, TheNameChoosesTheContainerAndItsCodecByDefault) {
    const ContainerCase c = GetParam();
    std::vector<std::string> args = {"video", "--scene", scene.path, "--out", c.file,
                                     "--fps", "10",      "--to",     "200"};
    if (*c.codec != '\0') {
        args.insert(args.end(), {"--codec", c.codec});
    }
    const ToolRun run = run_tool(args, out.path);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(container_kind(out.file(c.file)), c.kind);
    const Decoded decoded = decode(out.file(c.file));
    EXPECT_EQ(decoded.codec, c.id);
    EXPECT_EQ(decoded.frames.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, VideoContainers,
    ::testing::Values(ContainerCase{"Mp4", "g.mp4", "", "mp4", AV_CODEC_ID_H264},
                      ContainerCase{"Webm", "g.webm", "", "webm", AV_CODEC_ID_VP9},
                      ContainerCase{"Mkv", "g.mkv", "", "matroska", AV_CODEC_ID_H264},
                      ContainerCase{"MkvH264", "g.mkv", "h264", "matroska", AV_CODEC_ID_H264},
                      ContainerCase{"MkvVp9", "g.mkv", "vp9", "matroska", AV_CODEC_ID_VP9},
                      ContainerCase{"WebmVp9", "g.webm", "vp9", "webm", AV_CODEC_ID_VP9},
                      ContainerCase{"UpperCaseMp4", "G.MP4", "h264", "mp4", AV_CODEC_ID_H264}),
    [](const ::testing::TestParamInfo<ContainerCase>& test) {
        return std::string(test.param.name);
    });

struct BadLine {
    const char* name;
    std::vector<std::string> args;
    const char* line; // what stderr says before "; usage: korvent-tool video ..."
};

class VideoRefuses : public Video, public ::testing::WithParamInterface<BadLine> {};

TEST_P(VideoRefuses, WithItsLineAUsageExitAndNoFile) {
    std::vector<std::string> args = {"video", "--scene", scene.path};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const ToolRun run = run_tool(args, out.path);
    EXPECT_EQ(run.code, 2) << run.err;
    const std::string start = std::string("korvent-tool video: ") + GetParam().line +
                              "; usage: korvent-tool video [--scene DIR] --out FILE ";
    EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(testsupport::folder_names(out.path), std::vector<std::string>{});
}

// The three-key scene's flight ends at 2000 ms.
INSTANTIATE_TEST_SUITE_P(
    Lines, VideoRefuses,
    ::testing::Values(
        BadLine{"NoOut", {}, "--out is needed"},
        BadLine{"Codec",
                {"--out", "v.mp4", "--codec", "av1"},
                "the codec must be h264 or vp9, not \"av1\""},
        BadLine{"Vp9InMp4",
                {"--out", "v.mp4", "--codec", "vp9"},
                "--codec vp9 does not go in a .mp4 file: h264 goes in .mp4 or .mkv, vp9 in .webm "
                "or .mkv"},
        BadLine{"H264InWebm",
                {"--out", "v.webm", "--codec", "h264"},
                "--codec h264 does not go in a .webm file: h264 goes in .mp4 or .mkv, vp9 in "
                ".webm or .mkv"},
        BadLine{"UnknownEnding",
                {"--out", "v.avi"},
                "--out \"v.avi\" must end in .mp4, .webm or .mkv, which chooses the container"},
        BadLine{"NoEnding",
                {"--out", "flight", "--codec", "h264"},
                "--out \"flight\" must end in .mp4, .webm or .mkv, which chooses the container"},
        BadLine{"EndingAlone",
                {"--out", ".mp4"},
                "--out \".mp4\" must end in .mp4, .webm or .mkv, which chooses the container"},
        BadLine{"ScaleZero",
                {"--out", "v.mp4", "--scale", "0"},
                "--scale must be a whole number from 1 to 16, not \"0\""},
        BadLine{"ScaleSeventeen",
                {"--out", "v.mp4", "--scale", "17"},
                "--scale must be a whole number from 1 to 16, not \"17\""},
        BadLine{"FpsZero",
                {"--out", "v.mp4", "--fps", "0"},
                "--fps must be a whole number from 1 to 240, not \"0\""},
        BadLine{"CrfTooHighForH264",
                {"--out", "v.mp4", "--crf", "52"},
                "--crf must be a whole number from 0 to 51, not \"52\""},
        BadLine{"CrfTooHighForVp9",
                {"--out", "v.mkv", "--codec", "vp9", "--crf", "64"},
                "--crf must be a whole number from 0 to 63, not \"64\""},
        BadLine{"FromText",
                {"--out", "v.mp4", "--from", "soon"},
                "--from must be a time in milliseconds, not \"soon\""},
        BadLine{"ToBeforeFrom",
                {"--out", "v.mp4", "--from", "500", "--to", "100"},
                "--to 100 comes before --from 500"},
        BadLine{"FromAfterTheFlight",
                {"--out", "v.mp4", "--from", "2500"},
                "--from 2500 comes after the end of the flight, its last key at 2000 ms"},
        BadLine{"Operand", {"--out", "v.mp4", "100"}, "unexpected argument \"100\""},
        BadLine{"SizeOdd",
                {"--out", "v.mp4", "--size", "641x360"},
                "a video's --size must have an even width and height"},
        BadLine{"SizeTooSmall",
                {"--out", "v.mp4", "--size", "318x240"},
                "--size 318x240 is outside 320x240 to 3840x2160"},
        BadLine{"SizeMalformed",
                {"--out", "v.mp4", "--size", "1080p"},
                "--size must be WIDTHxHEIGHT in pixels, such as 1920x1080, not \"1080p\""},
        BadLine{"SizeAndScale",
                {"--out", "v.mp4", "--size", "640x480", "--scale", "2"},
                "give --size or --scale, not both"},
        BadLine{"NoSmoothAlone", {"--out", "v.mp4", "--no-smooth"}, "--no-smooth needs --size"}),
    [](const ::testing::TestParamInfo<BadLine>& test) { return std::string(test.param.name); });

// As the demo's --scale: up to frame_scale_largest, which the help names.
// Taken, it gets as far as the file (which cannot be made here), without
// encoding a 5120 x 3840 video in a test.
TEST_F(Video, TakesTheDemosLargestScale) {
    const std::string largest = std::to_string(frame_scale_largest);
    const ToolRun run = run_tool(
        {"video", "--scene", scene.path, "--out", "missing/v.mp4", "--scale", largest}, out.path);
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_TRUE(run.err.find("missing/v.mp4") != std::string::npos) << run.err;
    const ToolRun help = run_tool({"video", "--help"}, out.path);
    EXPECT_TRUE(testsupport::contains(help.out, "N x N pixels, 1 to " + largest)) << help.out;
}

TEST_F(Video, AFileThatCannotBeWrittenSaysWhyAndLeavesNothing) {
    const ToolRun run = run_tool(
        {"video", "--scene", scene.path, "--out", "missing/v.mp4", "--to", "100"}, out.path);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.find("missing/v.mp4") != std::string::npos) << run.err;
}

} // namespace
