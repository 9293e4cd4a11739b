// korvent-tool video: the flight as a video file through FFmpeg's libraries.
//
// Three stages run at once (tools/pipeline.h): the main thread draws the
// frames in order into one frame buffer, as the demo does; worker threads
// widen each frame to the PNG's RGB, scale it by nearest neighbour and
// convert it to the encoder's YUV 4:2:0 (one libswscale context each); one
// more thread hands the frames to the encoder in order and writes its
// packets, while the encoder runs its own threads. The file is written
// under a temporary name beside the target and renamed onto it only when it
// is complete (atomic_file). The muxer writes and seeks through the
// writer's own open file (a custom AVIOContext), never opening a file by
// name: an ending signal between the writer's open and such a second open
// would have the handler remove the temporary and the second open make it
// again, left behind.
//
// Colours: the YUV is BT.709 in limited range, and the stream says so
// (primaries, transfer, matrix and range), so that a player turns it back
// into the PNG's RGB instead of guessing. libswscale's own RGB565 input
// would widen each channel by a shift alone (white 248, not 255): about
// 3 % darker than the PNG; hence the widening to RGB first.
#include "tools/tool.h"

#include "demosys/demosys.h"
#include "scene/atomic_file.h"
#include "tools/pipeline.h"
#include "tools/progress.h"
#include "voxel/detail_pool.h"
#include "voxel/voxel.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

static const OptionSpec video_options[] = {
    scene_option,
    {"out", "FILE",
     "the video file to write; its name's ending chooses\n"
     "the container: .mp4 (MP4), .webm (WebM) or .mkv\n"
     "(Matroska)",
     true},
    {"fps", "N", "frames per second, 1 to 240 (default 60)"},
    {"scale", "N",
     "each pixel becomes N x N pixels, 1 to 16 (default\n"
     "1); 3 gives 960 x 720"},
    {"from", "MS", "the first frame's time in milliseconds (default 0)"},
    {"to", "MS",
     "the time not to go beyond (default: the last key's\n"
     "time, the end of the flight)"},
    {"codec", "h264|vp9",
     "H.264 (plays everywhere) or VP9, yuv420p either way;\n"
     "default: h264 for .mp4 and .mkv, vp9 for .webm.\n"
     "h264 goes in .mp4 or .mkv, vp9 in .webm or .mkv"},
    {"crf", "N",
     "the encoder's constant quality, lower is better:\n"
     "0 to 51 for h264 (default 20), 0 to 63 for vp9\n"
     "(default 31)"},
    size_option,
    no_smooth_option,
    jobs_option,
    quiet_option,
};

const OptionCommand video_command = {
    .name = "korvent-tool video",
    .summary = "Writes the flight as an H.264 or VP9 video.",
    .options = video_options,
    .option_count = std::size(video_options),
    .description = "Loads the scene and draws the frames at FROM, FROM + 1000 / FPS, ... up to TO\n"
                   "into one frame buffer, as the demo does, scales each by nearest neighbour so\n"
                   "that its pixels stay sharp, and encodes them with FFmpeg's libraries. The\n"
                   "colours are BT.709 YUV in limited range, and the video is tagged so, so that\n"
                   "players show the colours of the PNGs that render writes.\n",
};

namespace {

// The encoders, and the containers a file name's ending chooses, each with
// the encoders it takes.
struct VideoCodec {
    const char* name; // as --codec takes it
    const char* encoder;
    int crf_default;
    int crf_most;
};

struct VideoContainer {
    const char* ending;          // of the file's name, in lower case
    const char* format;          // FFmpeg's name for the muxer
    const VideoCodec* codecs[2]; // the first one is the default
};

struct VideoSettings {
    std::string out;
    int fps = 60;
    int scale = 1;
    double from = 0.0;
    double to = 0.0;
    bool to_given = false;
    const VideoContainer* container = nullptr;
    const VideoCodec* codec = nullptr;
    int crf = 0;
    std::size_t jobs = 1;
    bool quiet = false;
    DetailSize size; // given: detail frames of that size instead of scaled exact ones
};

// What the frame stage hands the workers: the exact frame widened to 8-bit
// RGB as the PNGs are, or a detail frame (0x00RRGGBB, bytes B, G, R, 0 in
// memory), and the video's size.
struct VideoSource {
    int width;
    int height;
    AVPixelFormat format;
    int bytes_per_pixel;
    int video_width;
    int video_height;
};

// Where the muxer's bytes go: the writer's temporary, with the position and
// the size the muxer asks for. After a failed write or seek the temporary is
// gone and reason holds the writer's reason (a full device, a size limit).
struct VideoOutput {
    AtomicFile* file = nullptr;
    std::int64_t position = 0;
    std::int64_t end = 0;
    std::string reason;
};

// The encoder, the file it goes into, and one scaler and one picture per
// slot for the workers.
struct Video {
    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr;
    bool header_written = false;
    std::vector<SwsContext*> scalers;
    std::vector<AVFrame*> pictures;
    std::vector<std::vector<std::uint8_t>> frames; // the source's pixels
};

} // namespace

static const VideoCodec h264_codec = {"h264", "libx264", 20, 51};
static const VideoCodec vp9_codec = {"vp9", "libvpx-vp9", 31, 63};
static const VideoCodec* const video_codecs[] = {&h264_codec, &vp9_codec};
static const VideoContainer video_containers[] = {
    {".mp4", "mp4", {&h264_codec, nullptr}},
    {".webm", "webm", {&vp9_codec, nullptr}},
    {".mkv", "matroska", {&h264_codec, &vp9_codec}},
};

// libavformat 61 made the bytes of the write callback const.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using MuxedBytes = const std::uint8_t*;
#else
using MuxedBytes = std::uint8_t*;
#endif

static int output_write(void* opaque, MuxedBytes bytes, int size) {
    VideoOutput& output = *static_cast<VideoOutput*>(opaque);
    if (!output.reason.empty() || size < 0) {
        return AVERROR(EIO);
    }
    if (!atomic_file_write(*output.file, bytes, static_cast<std::size_t>(size), output.reason)) {
        return AVERROR(EIO);
    }
    output.position += size;
    output.end = std::max(output.end, output.position);
    return size;
}

// avio_seek hands on every seek as SEEK_SET, and avio_size asks AVSEEK_SIZE.
static std::int64_t output_seek(void* opaque, std::int64_t offset, int whence) {
    VideoOutput& output = *static_cast<VideoOutput*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        return output.end;
    }
    if (whence != SEEK_SET || !output.reason.empty()) {
        return AVERROR(whence != SEEK_SET ? EINVAL : EIO);
    }
    if (!atomic_file_seek(*output.file, offset, output.reason)) {
        return AVERROR(EIO);
    }
    output.position = offset;
    return offset;
}

static std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

static bool whole_option(const OptionResults& options, const char* name, std::uint64_t low,
                         std::uint64_t high, int& value, std::string& reason) {
    if (!option_given(options, name)) {
        return true;
    }
    const char* text = option_value(options, name, "");
    std::uint64_t number = 0;
    if (!option_whole_number(text, low, high, number)) {
        reason = "--" + std::string(name) + " must be a whole number from " + std::to_string(low) +
                 " to " + std::to_string(high) + ", not \"" + text + "\"";
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

static bool milliseconds_option(const OptionResults& options, const char* name, double& value,
                                bool& given, std::string& reason) {
    given = option_given(options, name);
    if (!given) {
        return true;
    }
    const char* text = option_value(options, name, "");
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod(text, &end);
    if (*text == '\0' || *end != '\0' || errno != 0 || !std::isfinite(number) ||
        std::fabs(number) > 1e9) {
        reason = "--" + std::string(name) + " must be a time in milliseconds, not \"" + text + "\"";
        return false;
    }
    value = number;
    return true;
}

// The container the name's ending (in any case) chooses; null when none.
static const VideoContainer* container_of(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    for (const VideoContainer& container : video_containers) {
        const std::size_t length = std::strlen(container.ending);
        if (lower.size() > length &&
            lower.compare(lower.size() - length, length, container.ending) == 0) {
            return &container;
        }
    }
    return nullptr;
}

// "A, B or C" of the words in order.
static std::string word_list(const std::vector<std::string>& words) {
    std::string list;
    for (std::size_t i = 0; i < words.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    }
    return list;
}

static std::string container_endings() {
    std::vector<std::string> endings;
    for (const VideoContainer& container : video_containers) {
        endings.emplace_back(container.ending);
    }
    return word_list(endings);
}

// "h264 goes in .mp4 or .mkv, vp9 in .webm or .mkv", from the table.
static std::string accepted_pairs() {
    std::string pairs;
    for (const VideoCodec* codec : video_codecs) {
        std::vector<std::string> endings;
        for (const VideoContainer& container : video_containers) {
            if (container.codecs[0] == codec || container.codecs[1] == codec) {
                endings.emplace_back(container.ending);
            }
        }
        pairs += std::string(pairs.empty() ? "" : ", ") + codec->name +
                 (pairs.empty() ? " goes in " : " in ") + word_list(endings);
    }
    return pairs;
}

// The container from --out and the codec from --codec, or the container's
// own when not given; false with reason for a name that chooses no
// container, an unknown codec, or a codec the container does not take.
static bool read_container_and_codec(const OptionResults& options, VideoSettings& settings,
                                     std::string& reason) {
    settings.container = container_of(settings.out);
    if (settings.container == nullptr) {
        reason = "--out \"" + settings.out + "\" must end in " + container_endings() +
                 ", which chooses the container";
        return false;
    }
    if (!option_given(options, "codec")) {
        settings.codec = settings.container->codecs[0];
        return true;
    }
    const std::string codec = option_value(options, "codec", "");
    for (const VideoCodec* known : video_codecs) {
        if (codec == known->name) {
            settings.codec = known;
        }
    }
    if (settings.codec == nullptr) {
        reason = "the codec must be h264 or vp9, not \"" + codec + "\"";
        return false;
    }
    for (const VideoCodec* taken : settings.container->codecs) {
        if (taken == settings.codec) {
            return true;
        }
    }
    reason = "--codec " + codec + " does not go in a " + settings.container->ending +
             " file: " + accepted_pairs();
    return false;
}

// --size, without --scale, even both ways for the encoder's 4:2:0 colours.
static bool read_size(const OptionResults& options, VideoSettings& settings, std::string& reason) {
    if (!parse_size(options, settings.size, reason)) {
        return false;
    }
    if (settings.size.given && option_given(options, "scale")) {
        reason = "give --size or --scale, not both";
        return false;
    }
    if (settings.size.given && (settings.size.width % 2 != 0 || settings.size.height % 2 != 0)) {
        reason = "a video's --size must have an even width and height";
        return false;
    }
    return true;
}

static bool read_settings(const OptionResults& options, VideoSettings& settings,
                          std::string& reason) {
    settings.out = option_value(options, "out", "");
    if (settings.out.empty()) {
        reason = "--out must name a file";
        return false;
    }
    if (!read_container_and_codec(options, settings, reason)) {
        return false;
    }
    settings.crf = settings.codec->crf_default;
    bool from_given = false;
    return whole_option(options, "fps", 1, 240, settings.fps, reason) &&
           whole_option(options, "scale", 1, frame_scale_largest, settings.scale, reason) &&
           whole_option(options, "crf", 0, static_cast<std::uint64_t>(settings.codec->crf_most),
                        settings.crf, reason) &&
           milliseconds_option(options, "from", settings.from, from_given, reason) &&
           milliseconds_option(options, "to", settings.to, settings.to_given, reason) &&
           parse_jobs(options, settings.jobs, reason) && read_size(options, settings, reason);
}

// TO, the end of the flight (its last key's time) when not given, not
// before FROM; false with reason naming the option at fault, as given.
// Needs the loaded path.
static bool check_time_span(const OptionResults& options, VideoSettings& settings,
                            std::string& reason) {
    const std::string from = option_value(options, "from", "0");
    if (settings.to_given) {
        if (settings.to < settings.from) {
            reason = "--to " + std::string(option_value(options, "to", "")) +
                     " comes before --from " + from;
            return false;
        }
        return true;
    }
    const std::uint32_t end = spline->keys[spline->numkeys - 1].time;
    settings.to = static_cast<double>(end);
    if (settings.to < settings.from) {
        reason = "--from " + from + " comes after the end of the flight, its last key at " +
                 std::to_string(end) + " ms";
        return false;
    }
    return true;
}

// FROM + k * 1000 / FPS for k = 0, 1, ... up to and including TO, each
// computed from k in double precision.
static std::vector<float> frame_times(const VideoSettings& settings) {
    std::vector<float> times;
    const double step = 1000.0 / settings.fps;
    for (std::size_t k = 0;; ++k) {
        const double t = settings.from + static_cast<double>(k) * step;
        if (t > settings.to + 1e-9 || times.size() >= max_frame_times) {
            break;
        }
        times.push_back(static_cast<float>(t));
    }
    return times;
}

static VideoSource video_source(const VideoSettings& settings) {
    if (settings.size.given) {
        return VideoSource{settings.size.width, settings.size.height, AV_PIX_FMT_BGR0, 4,
                           settings.size.width, settings.size.height};
    }
    return VideoSource{frame_width,
                       frame_height,
                       AV_PIX_FMT_RGB24,
                       3,
                       frame_width * settings.scale,
                       frame_height * settings.scale};
}

// What the YUV is and what the stream is tagged with: one place for both.
static constexpr AVColorPrimaries video_primaries = AVCOL_PRI_BT709;
static constexpr AVColorTransferCharacteristic video_transfer = AVCOL_TRC_BT709;
static constexpr AVColorSpace video_matrix = AVCOL_SPC_BT709;
static constexpr AVColorRange video_range = AVCOL_RANGE_MPEG; // limited: Y 16 to 235

static void video_free(Video& video) {
    for (SwsContext* scaler : video.scalers) {
        sws_freeContext(scaler);
    }
    for (AVFrame*& picture : video.pictures) {
        av_frame_free(&picture);
    }
    av_packet_free(&video.packet);
    avcodec_free_context(&video.encoder);
    if (video.format != nullptr) {
        // Not flushed: a file that gets here unfinished is abandoned.
        if (video.format->pb != nullptr) {
            av_freep(&video.format->pb->buffer);
            avio_context_free(&video.format->pb);
        }
        avformat_free_context(video.format);
        video.format = nullptr;
    }
}

// The muxer's IO on output, seekable as the file FFmpeg would open itself,
// so that the muxers write the same bytes.
static bool open_output(Video& video, VideoOutput& output, std::string& reason) {
    constexpr int buffer_size = 32768;
    auto* buffer = static_cast<unsigned char*>(av_malloc(buffer_size));
    if (buffer != nullptr) {
        video.format->pb =
            avio_alloc_context(buffer, buffer_size, 1, &output, nullptr, output_write, output_seek);
    }
    if (video.format->pb == nullptr) {
        av_free(buffer);
        reason = "no memory for the video file";
        return false;
    }
    video.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
}

static bool open_encoder(Video& video, const VideoSettings& settings, VideoOutput& output,
                         std::string& reason) {
    const std::string& path = output.file->temporary;
    const char* container = settings.container->format;
    const char* encoder_name = settings.codec->encoder;
    int code = avformat_alloc_output_context2(&video.format, nullptr, container, path.c_str());
    if (code < 0) {
        reason = std::string("cannot make a ") + container + " file: " + av_error_text(code);
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder_name);
    if (codec == nullptr) {
        reason = std::string("this FFmpeg has no ") + encoder_name + " encoder";
        return false;
    }
    video.stream = avformat_new_stream(video.format, nullptr);
    video.encoder = avcodec_alloc_context3(codec);
    video.packet = av_packet_alloc();
    if (video.stream == nullptr || video.encoder == nullptr || video.packet == nullptr) {
        reason = "no memory for the encoder";
        return false;
    }
    AVCodecContext* c = video.encoder;
    c->width = video_source(settings).video_width;
    c->height = video_source(settings).video_height;
    c->time_base = AVRational{1, settings.fps};
    c->framerate = AVRational{settings.fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->color_primaries = video_primaries;
    c->color_trc = video_transfer;
    c->colorspace = video_matrix;
    c->color_range = video_range;
    c->gop_size = settings.fps * 2;
    c->thread_count = 0; // the encoder's own choice: all the cores
    if ((video.format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* choices = nullptr;
    av_dict_set_int(&choices, "crf", settings.crf, 0);
    if (settings.codec == &vp9_codec) {
        c->bit_rate = 0; // constant quality only
        av_dict_set(&choices, "deadline", "realtime", 0);
        av_dict_set(&choices, "cpu-used", "8", 0);
        av_dict_set(&choices, "row-mt", "1", 0);
    } else {
        av_dict_set(&choices, "preset", "superfast", 0);
    }
    code = avcodec_open2(c, codec, &choices);
    av_dict_free(&choices);
    if (code < 0) {
        reason =
            std::string("cannot start the ") + encoder_name + " encoder: " + av_error_text(code);
        return false;
    }
    avcodec_parameters_from_context(video.stream->codecpar, c);
    video.stream->time_base = c->time_base;
    if (!open_output(video, output, reason)) {
        return false;
    }
    code = avformat_write_header(video.format, nullptr);
    if (code < 0) {
        reason = "cannot write \"" + path + "\": " + av_error_text(code);
        return false;
    }
    video.header_written = true;
    return true;
}

static bool make_slots(Video& video, const VideoSettings& settings, std::size_t slots,
                       std::string& reason) {
    const VideoSource source = video_source(settings);
    const int width = source.video_width;
    const int height = source.video_height;
    video.frames.assign(slots, std::vector<std::uint8_t>(static_cast<std::size_t>(
                                   source.width * source.height * source.bytes_per_pixel)));
    for (std::size_t i = 0; i < slots; ++i) {
        AVFrame* picture = av_frame_alloc();
        video.pictures.push_back(picture);
        if (picture == nullptr) {
            reason = "no memory for the pictures";
            return false;
        }
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = width;
        picture->height = height;
        picture->color_primaries = video_primaries;
        picture->color_trc = video_transfer;
        picture->colorspace = video_matrix;
        picture->color_range = video_range;
        if (av_frame_get_buffer(picture, 0) < 0) {
            reason = "no memory for the pictures";
            return false;
        }
    }
    // libswscale numbers its matrices as AVColorSpace does.
    const int* matrix = sws_getCoefficients(video_matrix);
    for (std::size_t i = 0; i < settings.jobs; ++i) {
        SwsContext* scaler =
            sws_getContext(source.width, source.height, source.format, width, height,
                           AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
        video.scalers.push_back(scaler);
        // Full-range RGB in; the matrix and range the stream is tagged with out.
        if (scaler == nullptr ||
            sws_setColorspaceDetails(scaler, matrix, 1, matrix, video_range == AVCOL_RANGE_JPEG, 0,
                                     1 << 16, 1 << 16) < 0) {
            reason = "cannot set up the scaler";
            return false;
        }
    }
    return true;
}

// Hands the encoder's finished packets to the file.
static bool write_packets(Video& video, std::string& reason) {
    for (;;) {
        const int code = avcodec_receive_packet(video.encoder, video.packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
            return true;
        }
        if (code < 0) {
            reason = "the encoder failed: " + av_error_text(code);
            return false;
        }
        // Each frame lasts one frame time; without it the MP4's edit list would
        // end before the last frame, and players would drop it.
        if (video.packet->duration == 0) {
            video.packet->duration = 1;
        }
        av_packet_rescale_ts(video.packet, video.encoder->time_base, video.stream->time_base);
        video.packet->stream_index = video.stream->index;
        const int written = av_interleaved_write_frame(video.format, video.packet);
        if (written < 0) {
            reason = "cannot write the video: " + av_error_text(written);
            return false;
        }
    }
}

static bool encode(Video& video, AVFrame* picture, std::string& reason) {
    const int code = avcodec_send_frame(video.encoder, picture);
    if (code < 0) {
        reason = "the encoder failed: " + av_error_text(code);
        return false;
    }
    return write_packets(video, reason);
}

static bool encode_flight(Video& video, const VideoSettings& settings,
                          const std::vector<float>& times, std::string& reason) {
    const VideoSource source = video_source(settings);
    // Detail frames are drawn by the pool into one buffer, as the exact ones
    // into screen; at 4K a slot is 33 MB, so fewer of them.
    std::vector<std::uint32_t> detail;
    const auto view = std::make_unique<DetailView>();
    const std::size_t slots = settings.size.given ? settings.jobs + 2 : 2 * settings.jobs + 4;
    if (settings.size.given) {
        detail_view_set(*view, source.width, source.height, settings.size.smooth);
        detail.assign(static_cast<std::size_t>(source.width * source.height), 0u);
        if (!detail_pool_start(settings.jobs)) {
            reason = "cannot start the threads that draw the frames";
            return false;
        }
    }
    if (!make_slots(video, settings, slots, reason)) {
        detail_pool_stop();
        return false;
    }
    Progress progress;
    progress_begin(progress, times.size(), progress_wanted(settings.quiet));
    PipelineStages stages;
    stages.produce = [&](std::size_t frame, std::size_t slot, std::string&) {
        ZeichneVoxel(times[frame]);
        if (settings.size.given) {
            detail_pool_draw(*view, detail.data());
            std::memcpy(video.frames[slot].data(), detail.data(), video.frames[slot].size());
        } else {
            // Widened as the PNGs are, so that the video shows their colours
            // (libswscale's own RGB565 input comes out darker).
            frame_rgb_bytes(screen, video.frames[slot]);
        }
        return true;
    };
    stages.work = [&](std::size_t frame, std::size_t slot, std::size_t worker, std::string& why) {
        AVFrame* picture = video.pictures[slot];
        // The encoder may still hold the picture it was given last time.
        if (av_frame_make_writable(picture) < 0) {
            why = "no memory for a picture";
            return false;
        }
        const std::uint8_t* planes[1] = {video.frames[slot].data()};
        const int strides[1] = {source.width * source.bytes_per_pixel};
        sws_scale(video.scalers[worker], planes, strides, 0, source.height, picture->data,
                  picture->linesize);
        picture->pts = static_cast<std::int64_t>(frame);
        return true;
    };
    stages.finish = [&](std::size_t, std::size_t slot, std::string& why) {
        return encode(video, video.pictures[slot], why);
    };
    bool encoded = pipeline_run_shown(times.size(), settings.jobs, slots, stages, progress, reason);
    detail_pool_stop();
    // The frames the encoder still holds back.
    encoded = encoded && encode(video, nullptr, reason);
    if (encoded) {
        const int code = av_write_trailer(video.format);
        if (code < 0) {
            reason = "cannot write the video: " + av_error_text(code);
            return false;
        }
    }
    return encoded;
}

int tool_video(int argc, char** argv) {
    OptionResults options;
    int exit_code = 0;
    if (!options_parse(video_command, argc, argv, options, exit_code)) {
        return exit_code;
    }
    VideoSettings settings;
    std::string reason;
    if (!read_settings(options, settings, reason)) {
        return options_usage_error(video_command, reason);
    }
    settings.quiet = option_given(options, "quiet");
    const std::string target = absolute_path(settings.out);
    std::string entered;
    if (!load_scene_for_frames(option_value(options, "scene", ""), entered, reason)) {
        return tool_fail(video_command, reason);
    }
    if (!check_time_span(options, settings, reason)) {
        return options_usage_error(video_command, reason);
    }
    const std::vector<float> times = frame_times(settings);
    av_log_set_level(AV_LOG_QUIET);
    AtomicFile file;
    if (!atomic_file_open(file, target, reason)) {
        return tool_fail(video_command, reason);
    }
    Video video;
    VideoOutput output;
    output.file = &file;
    bool written = open_encoder(video, settings, output, reason) &&
                   encode_flight(video, settings, times, reason);
    if (written) {
        // The muxer's last bytes; a failed write shows at the latest here.
        avio_flush(video.format->pb);
        const int late_error = video.format->pb->error;
        if (late_error < 0) {
            reason = "cannot write \"" + target + "\": " + av_error_text(late_error);
            written = false;
        }
    }
    // The writer's own reason, whichever FFmpeg call it failed under.
    if (!output.reason.empty()) {
        reason = output.reason;
        written = false;
    }
    video_free(video);
    written = written && atomic_file_commit(file, reason);
    if (!written) {
        atomic_file_abandon(file);
        return tool_fail(video_command, reason);
    }
    return 0;
}
