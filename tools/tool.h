// korvent-tool: the demo's own code without a window. Each subcommand is an
// entry taking the arguments after the program name (argv[0] is the
// subcommand's name) and returning the process's exit code: 0; 1 after a
// failure; 2 after a usage error; each error one line on stderr. Its options
// go through the one grammar of options/options.h, described by its table.
#pragma once

#include "options/options.h"

#include <cstdint>
#include <string>
#include <vector>

int tool_render(int argc, char** argv);
int tool_camera(int argc, char** argv);
int tool_check(int argc, char** argv);
int tool_bench(int argc, char** argv);
int tool_video(int argc, char** argv);  // built where FFmpeg's libraries are (KORVENT_VIDEO)
int tool_gen(int argc, char** argv);    // tools/gen.cpp, over gen/gen.h
int tool_import(int argc, char** argv); // tools/import.cpp, over import/import.h

// Each subcommand's option table and words for --help.
extern const OptionCommand render_command;
extern const OptionCommand camera_command;
extern const OptionCommand check_command;
extern const OptionCommand bench_command;
extern const OptionCommand video_command;
extern const OptionCommand gen_command;
extern const OptionCommand import_command;

// The --scene option of every command that reads a scene, and what TIME
// means, for the help texts.
extern const OptionSpec scene_option;
extern const char* const time_operand_help;

// --duration SECONDS of the commands that make a scene (gen, import), and
// its value: the default when not given; 0, or the exit code of the usage
// error it reported (tools/duration.cpp).
extern const OptionSpec duration_option;
int read_duration(const OptionCommand& command, const OptionResults& parsed, int& duration_s);

// --jobs N and --quiet of the commands that write many frames.
extern const OptionSpec jobs_option;
extern const OptionSpec quiet_option;

// The --jobs value, 1 to 256; the machine's cores when not given. False
// with reason when the text is not such a number.
bool parse_jobs(const OptionResults& options, std::size_t& jobs, std::string& reason);

// ---- Detail frames (size.cpp) ---------------------------------------------------

// --size WxH and --no-smooth, of the commands that can draw detail frames.
extern const OptionSpec size_option;
extern const OptionSpec no_smooth_option;

struct DetailSize {
    bool given; // false: the exact 320 x 240 frame, as without the option
    std::int32_t width;
    std::int32_t height;
    bool smooth;
};

// The --size and --no-smooth given (--no-smooth only with --size). False
// with reason when the size is malformed or out of range.
bool parse_size(const OptionResults& options, DetailSize& size, std::string& reason);

// ---- Arguments (args.cpp) ------------------------------------------------------

// One frame time: the float handed to the renderer and the text to echo.
struct FrameTime {
    float t;
    std::string text;
};

// The most frame times one command line may ask for (ranges included).
inline constexpr std::size_t max_frame_times = 1000000;

// Adds the times of one TIME argument: a decimal ("1500", "-20", "12.25") or
// a range START:END:STEP of such decimals, STEP above 0, giving START + k *
// STEP (computed in double, k = 0, 1, ...) for every such value up to and
// including END; and END itself after them when the first value past END
// passes it by less than k times half a unit of STEP's last written digit
// (what rounding STEP to its digits adds up to) and by less than the
// precision of float times that large: "0:90000:16.6666667" ends at 90000,
// as korvent-tool video's frames at 60 per second do. False with reason
// when the text is neither.
bool parse_time_argument(const char* text, std::vector<FrameTime>& times, std::string& reason);

// Every operand as TIME, in order.
bool parse_time_arguments(const std::vector<const char*>& operands, std::vector<FrameTime>& times,
                          std::string& reason);

// A decimal number of seconds above 0 (at most one hour).
bool parse_seconds(const char* text, double& seconds, std::string& reason);

// An output file name with at most one %d (an optional 0 flag and width,
// such as %04d) for the frame index; %% stands for a percent sign.
struct OutputPattern {
    std::string before;
    std::string after;
    bool numbered;
    bool zero_fill;
    int width;
};
bool parse_output_pattern(const char* text, OutputPattern& pattern, std::string& reason);
std::string output_name(const OutputPattern& pattern, std::size_t index);

// ---- Detail frames into files (detail_render.cpp) ----------------------------------

// render --size: the frame of each time drawn at the size by --jobs threads
// and written as PNG or raw (encode_detail_png, encode_detail_raw), one file
// per time named by the pattern. False with the reason of the first failure.
bool render_detail_frames(const std::vector<FrameTime>& times, const DetailSize& size, bool png,
                          const OutputPattern& pattern, std::size_t jobs, bool quiet,
                          std::string& reason);

// ---- Scenes (scenedir.cpp) -------------------------------------------------------

// The bundled default scene's directory: the installed one,
// <the tool's directory>/../share/korvent/scenes/default, when that holds a
// keys2.txt, else <the tool's directory>/../../scenes/default (the build
// tree), else the source tree's scenes/default.
std::string default_scene_dir();

// Makes a path absolute against the current directory (before a chdir).
std::string absolute_path(const std::string& path);

// Enters the scene directory (given, or the default when empty), where the
// scene's files are looked up as the demo looks them up in its working
// directory. False with reason when it cannot.
bool enter_scene_dir(const std::string& given, std::string& entered, std::string& reason);

// Enters the scene directory and loads the scene as the demo does (colour
// tables, sine table, pictures, path, fog table, frame buffer). False with a
// reason naming the scene when it cannot. entered: the directory entered.
bool load_scene_for_frames(const std::string& given, std::string& entered, std::string& reason);

// Prints "korvent-tool COMMAND: message" on stderr and returns 1.
int tool_fail(const OptionCommand& command, const std::string& message);

// Prints "korvent-tool: warning: message" on stderr: something the command
// goes on past but the user should know; stdout keeps the results.
void tool_warn(const std::string& message);

// ---- Frame files (framefile.cpp) ----------------------------------------------

// The frame buffer as a PNG (320 x 240 RGB, channels widened by bit
// replication) or as raw little-endian RGB565, rows from the top down.
bool write_frame_png(const std::string& path, const std::uint16_t* frame, std::string& reason);
bool write_frame_raw(const std::string& path, const std::uint16_t* frame, std::string& reason);

// The frame's pixels as RGB bytes, rows from the top down, each RGB565
// channel widened to 8 bits by repeating its top bits (black 0, white 255):
// the PNG's pixels, and what the video's colours are converted from. rgb
// keeps its capacity, so reusing it allocates nothing. Any thread.
void frame_rgb_bytes(const std::uint16_t* frame, std::vector<std::uint8_t>& rgb);

// The same files' bytes, into encoded (rgb is scratch for the PNG's pixels);
// the buffers keep their capacity, so a thread that reuses them allocates
// nothing after its first frame. Any number of threads at once.
bool encode_frame_png(const std::uint16_t* frame, std::vector<std::uint8_t>& rgb,
                      std::vector<std::uint8_t>& encoded, std::string& reason);
void encode_frame_raw(const std::uint16_t* frame, std::vector<std::uint8_t>& encoded);

// A detail frame (0x00RRGGBB pixels, rows from the top down) as a PNG of
// width x height RGB, 8 bits a channel, or as raw bytes: width x height x 3,
// red, green, blue, rows from the top down. The same rules as above.
bool encode_detail_png(const std::uint32_t* frame, std::int32_t width, std::int32_t height,
                       std::vector<std::uint8_t>& rgb, std::vector<std::uint8_t>& encoded,
                       std::string& reason);
void encode_detail_raw(const std::uint32_t* frame, std::int32_t width, std::int32_t height,
                       std::vector<std::uint8_t>& encoded);
