// Reading the pictures an import starts from: the file whole into memory,
// then by its first bytes to the PNG decoder (png.cpp) or the BMP decoder
// (bmp.cpp).
#include "import/picture.h"

#include "import/bmp.h"
#include "import/png.h"

#include "scene/file_reason.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <vector>

static constexpr std::size_t most_file_bytes = std::size_t{512} << 20;

static bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes,
                            std::string& reason) {
    // A folder opens as a stream on some systems and seeks to a nonsense
    // size; the file system's own words come first.
    const std::string why = file_open_reason(path);
    if (!why.empty()) {
        const std::string twin = file_case_twin(path);
        reason =
            twin.empty() ? why : why + " (\"" + twin + "\" is there, which differs only in case)";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        reason = "cannot be opened";
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0) {
        reason = "cannot be read to its end (not a plain file)";
        return false;
    }
    if (static_cast<std::uint64_t>(size) > most_file_bytes) {
        reason = "too large: " + std::to_string(size) + " bytes";
        return false;
    }
    file.seekg(0, std::ios::beg);
    bytes.resize(static_cast<std::size_t>(size));
    if (!bytes.empty() && !file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        reason = "a read failed";
        return false;
    }
    return true;
}

bool read_picture(const std::string& path, SourcePicture& picture, std::string& reason) {
    picture = SourcePicture{};
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(path, bytes, reason)) {
        return false;
    }
    if (bytes.empty()) {
        reason = "empty file";
        return false;
    }
    if (looks_like_png(bytes)) {
        return decode_png(bytes, picture, reason);
    }
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        return decode_bmp(bytes, picture, reason);
    }
    reason = "not a PNG or BMP";
    return false;
}
