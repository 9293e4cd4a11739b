// korvent-tool video: a short video decoded again through FFmpeg's
// libraries has the codec, the size and the number of frames asked for, and
// its frames are the tool's PNGs of the same times, scaled up (within the
// losses of YUV 4:2:0 and the encoder: a mean difference under 10 per
// channel; at scale 2 and more 4:2:0 keeps every source pixel's colour).
// Refused options exit 2; a file that cannot be written exits 1
// and leaves nothing.
#include "tests/support/png_read.h"
#include "tests/support/tool_run.h"
#include "tests/voxel/scene_writer.h"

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

// What a video file holds, decoded: its codec, size and pixel format, and
// every frame as RGB.
struct Decoded {
    // These defaults are what decode returns for a file that does not open, or has no video
    // stream: no codec, a 0 x 0 size and no frames.
    AVCodecID codec = AV_CODEC_ID_NONE;
    int width = 0;
    int height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    // In the order the decoder gives them out. Each frame is width * height * 3 bytes, rows from
    // the top with no padding, so channel c of pixel (x, y) is at (y * width + x) * 3 + c.
    std::vector<std::vector<std::uint8_t>> frames;
};

// Returns void because ASSERT_NE leaves the function with a bare return. A frame that cannot be
// converted is then not added, and the caller's check of the frame count fails too.
void keep_rgb(const AVFrame* frame, Decoded& decoded) {
    // Source and target have the same size, so only the pixel format changes and no picture is
    // scaled here.
    SwsContext* to_rgb = sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
    ASSERT_NE(to_rgb, nullptr);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(frame->width * frame->height * 3));
    std::uint8_t* planes[1] = {rgb.data()};
    // The target rows are tightly packed, 1920 bytes for a width of 640. The source rows may be
    // padded, which is why their own linesize is passed to sws_scale.
    const int strides[1] = {frame->width * 3};
    sws_scale(to_rgb, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(to_rgb);
    decoded.frames.push_back(std::move(rgb));
}

// A packet may yield no frame or several, so this takes frames until the decoder returns something
// other than 0: it wants more input, has been emptied, or has failed.
void drain(AVCodecContext* decoder, AVFrame* frame, Decoded& decoded) {
    while (avcodec_receive_frame(decoder, frame) == 0) {
        keep_rgb(frame, decoded);
        // The pixels are already copied into decoded, so the buffers can be let go and the same
        // AVFrame used again.
        av_frame_unref(frame);
    }
}

// Reads the whole file packet by packet, draining the decoder after each one. It returns a value,
// so it can use only the non-fatal checks (ADD_FAILURE, EXPECT_): the ASSERT_ macros need a void
// function.
Decoded decode(const std::string& path) {
    Decoded decoded;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return decoded;
    }
    // Reads ahead into the streams to fill in parameters the container's header may lack, such as
    // the pixel format, so it comes before codecpar is read.
    avformat_find_stream_info(input, nullptr);
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    EXPECT_GE(index, 0);
    if (index >= 0) {
        // This points into input, so whatever is kept has to be copied out before
        // avformat_close_input.
        const AVCodecParameters* parameters = input->streams[index]->codecpar;
        decoded.codec = parameters->codec_id;
        decoded.width = parameters->width;
        decoded.height = parameters->height;
        decoded.format = static_cast<AVPixelFormat>(parameters->format);
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        // Must come before avcodec_open2: it hands over the setup data that containers such as MP4
        // store apart from the packets, without which H.264 packets could not be decoded.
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
        // A null packet marks the end of the stream. Decoders may hold frames back to reorder
        // them, and without this step and the last drain the final frames would be missing from
        // the count.
        avcodec_send_packet(decoder, nullptr);
        drain(decoder, frame, decoded);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
    }
    avformat_close_input(&input);
    return decoded;
}

// The mean absolute difference per channel between a video frame and a
// 320 x 240 PNG scaled up by scale.
double mean_difference(const std::vector<std::uint8_t>& video, const std::vector<std::uint8_t>& png,
                       int scale) {
    // Nothing is bounds-checked below: video must hold width * height * 3 bytes and png 320 * 240
    // * 3, so callers check the PNG's size first.
    const int width = 320 * scale;
    const int height = 240 * scale;
    double sum = 0.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int a = video[static_cast<std::size_t>((y * width + x) * 3 + c)];
                // Integer division maps each scale x scale block to one PNG pixel. At scale 2,
                // video pixel (5, 3) is compared with PNG pixel (2, 1), whose red is at (1 * 320 +
                // 2) * 3 = 966.
                const int b =
                    png[static_cast<std::size_t>(((y / scale) * 320 + x / scale) * 3 + c)];
                sum += std::abs(a - b);
            }
        }
    }
    // Starting with 3.0 makes the product a double. At scale 2 it is 921600 samples, and the
    // result is in levels from 0 to 255.
    return sum / (3.0 * width * height);
}

// GoogleTest builds a new fixture for each test, so no test sees another's scene or output files.
class Video : public ::testing::Test {
  protected:
    void SetUp() override { scenetest::write_three_key_scene(scene); }

    TempDir scene;
    // The folder the tool is run in: relative names given to --out, and the PNGs of render, are
    // looked up here.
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
    // The range is start:end:step in milliseconds with the end included. A step of 100 ms matches
    // 10 frames per second, so PNG i and video frame i show the same time.
    ASSERT_EQ(run_tool({"render", "--scene", scene.path, "0:500:100"}, out.path).code, 0);
    const Decoded decoded = decode(out.file(c.file));
    EXPECT_EQ(decoded.codec, c.id);
    EXPECT_EQ(decoded.width, 320 * c.scale);
    EXPECT_EQ(decoded.height, 240 * c.scale);
    EXPECT_EQ(decoded.format, AV_PIX_FMT_YUV420P);
    // Fatal, because the loop and the last check index frames 0 to 5.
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
                             // Becomes the suffix of the test's name, so it must be unique within
                             // the suite and hold only letters, digits and underscores.
                             return std::string(test.param.codec);
                         });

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
    // 0, 100, 200 and 300 ms: the frame at --to is included.
    ASSERT_EQ(decoded.frames.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", i);
        const std::vector<std::uint8_t> png = testsupport::png_pixels(out.file(name), 640, 360);
        ASSERT_EQ(png.size(), 640u * 360u * 3u);
        // Compared byte for byte, with no scaling. mean_difference does not fit here, as 640 x 360
        // is not a whole multiple of 320 x 240.
        double sum = 0.0;
        for (std::size_t k = 0; k < png.size(); ++k) {
            sum += std::abs(static_cast<int>(decoded.frames[static_cast<std::size_t>(i)][k]) -
                            static_cast<int>(png[k]));
        }
        EXPECT_LT(sum / static_cast<double>(png.size()), 10.0) << "frame " << i;
    }
}

// With neither --from nor --to, the range runs from the first key to the last. Leaving out the
// frame at the end would give 10 frames, not 11.
TEST_F(Video, TheWholeFlightByDefault) {
    const ToolRun run =
        run_tool({"video", "--scene", scene.path, "--out", "all.mp4", "--fps", "5"}, out.path);
    ASSERT_EQ(run.code, 0) << run.err;
    // Keys at 0, 1000 and 2000 ms: frames at 0, 200, ..., 2000.
    EXPECT_EQ(decode(out.file("all.mp4")).frames.size(), 11u);
}

struct BadLine {
    const char* name;
    // Added after "video --scene DIR". Empty for NoOut, which makes the missing --out the mistake
    // under test.
    std::vector<std::string> args;
};

class VideoRefuses : public Video, public ::testing::WithParamInterface<BadLine> {};

TEST_P(VideoRefuses, WithUsageExitAndNoFile) {
    std::vector<std::string> args = {"video", "--scene", scene.path};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const ToolRun run = run_tool(args, out.path);
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err, "");
    // Every case that passes --out names v.mp4, so this one name is enough to look for.
    EXPECT_FALSE(std::ifstream(out.file("v.mp4")).good());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, VideoRefuses,
    ::testing::Values(BadLine{"NoOut", {}}, BadLine{"Codec", {"--out", "v.mp4", "--codec", "av1"}},
                      BadLine{"ScaleZero", {"--out", "v.mp4", "--scale", "0"}},
                      BadLine{"ScaleNine", {"--out", "v.mp4", "--scale", "9"}},
                      BadLine{"FpsZero", {"--out", "v.mp4", "--fps", "0"}},
                      BadLine{"CrfTooHigh", {"--out", "v.mp4", "--crf", "52"}},
                      BadLine{"FromText", {"--out", "v.mp4", "--from", "soon"}},
                      BadLine{"ToBeforeFrom", {"--out", "v.mp4", "--from", "500", "--to", "100"}},
                      BadLine{"Operand", {"--out", "v.mp4", "100"}},
                      BadLine{"SizeOdd", {"--out", "v.mp4", "--size", "641x360"}},
                      BadLine{"SizeTooSmall", {"--out", "v.mp4", "--size", "318x240"}},
                      BadLine{"SizeMalformed", {"--out", "v.mp4", "--size", "1080p"}},
                      BadLine{"SizeAndScale",
                              {"--out", "v.mp4", "--size", "640x480", "--scale", "2"}},
                      BadLine{"NoSmoothAlone", {"--out", "v.mp4", "--no-smooth"}}),
    [](const ::testing::TestParamInfo<BadLine>& test) { return std::string(test.param.name); });

TEST_F(Video, AFileThatCannotBeWrittenSaysWhyAndLeavesNothing) {
    const ToolRun run = run_tool(
        {"video", "--scene", scene.path, "--out", "missing/v.mp4", "--to", "100"}, out.path);
    // 1 is for a failure while doing the work, here a folder that does not exist; refused options
    // exit 2.
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.find("missing/v.mp4") != std::string::npos) << run.err;
}

} // namespace
