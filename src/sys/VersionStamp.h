#pragma once

#include <QString>

#include <cstdint>

// The program's version travels inside the program file as an ELF note
// (section .note.tulm.version), which strip keeps. TULM_VERSION_NOTE(a, b, c, d)
// placed once in a program's main source stamps that program; VersionFichier
// reads the stamp of any file back.

namespace tulm::sys {

struct VersionNote {
    std::uint32_t namesz;
    std::uint32_t descsz;
    std::uint32_t type;
    char name[8];                 // "TULM\0" padded to 4 bytes
    std::uint32_t version[4];
};

inline constexpr std::uint32_t VersionNoteType = 0x54560001; // "TV" 1

// "%d.%d.%d.%d" of the note of an ELF file of this program's word size and
// processor; empty when the file cannot be read, is of another kind or has
// no note. Bytes appended after the ELF image (a signature) do not matter.
QString VersionFichier(const QString& path);

} // namespace tulm::sys

#define TULM_VERSION_NOTE(...)                                                                           \
    extern "C" __attribute__((used, section(".note.tulm.version"), aligned(4)))                          \
    const tulm::sys::VersionNote tulm_version_note = {                                                   \
        5, 16, tulm::sys::VersionNoteType, {'T', 'U', 'L', 'M', 0, 0, 0, 0}, {__VA_ARGS__}}
