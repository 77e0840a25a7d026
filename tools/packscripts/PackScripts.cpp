// Build-time packer of the upgrade scripts: turns a plain SQL file of the
// repository into the stored form the program reads back with
// UncompressResourceScript:
//
//   u32 little-endian  length of the text below, its final NUL included
//   zlib stream        the text in Windows-1250, lines ended by CR LF, one NUL
//
//   kmjpk-packscripts <input.sql> <output>
//
// The input is UTF-8; every line end (LF, CR LF or a lone CR) becomes CR LF.
// A character without a Windows-1250 form stops the build.

#include "platform/CodePage.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool ReadAll(const char* path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string WithCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kmjpk-packscripts <input.sql> <output>\n");
        return 2;
    }
    std::string utf8;
    if (!ReadAll(argv[1], utf8)) {
        std::fprintf(stderr, "kmjpk-packscripts: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string ansi;
    for (char16_t unit : kmjpk::Utf8ToUtf16(WithCrLf(utf8))) {
        const int byte = kmjpk::UnicodeToCp1250(unit);
        if (byte < 0 || unit == 0xFFFD) {
            std::fprintf(stderr, "kmjpk-packscripts: %s holds text without a Windows-1250 form\n", argv[1]);
            return 1;
        }
        ansi.push_back(static_cast<char>(byte));
    }
    ansi.push_back('\0');

    uLongf packedSize = compressBound(static_cast<uLong>(ansi.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(ansi.data()),
                  static_cast<uLong>(ansi.size()), Z_BEST_COMPRESSION) != Z_OK) {
        std::fprintf(stderr, "kmjpk-packscripts: zlib failed on %s\n", argv[1]);
        return 1;
    }
    const uint32_t length = static_cast<uint32_t>(ansi.size());
    const unsigned char header[4] = {
        static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header), 4);
    out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packedSize));
    out.close();
    if (!out) {
        std::fprintf(stderr, "kmjpk-packscripts: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
