/*
 * Finds the version stamped in a program file by walking its ELF structures on disk, without
 * running it. VersionFichier() accepts the file header, chercherDans() goes through one header
 * table, and chercherNote() scans each note area that table names; the first match ends the
 * search. Structures are read as raw bytes with no swapping, which is why word size, byte order
 * and processor must match first. A short read or an odd size leads to an empty result, not an
 * error.
 */
#include "sys/VersionStamp.h"

#include <QFile>

#include <elf.h>

#include <cstring>
#include <optional>
#include <utility>

namespace tulm::sys {

namespace {

#if UINTPTR_MAX == 0xffffffffffffffffu
using Ehdr = Elf64_Ehdr;
using Shdr = Elf64_Shdr;
using Phdr = Elf64_Phdr;
constexpr unsigned char OwnClass = ELFCLASS64;
#else
using Ehdr = Elf32_Ehdr;
using Shdr = Elf32_Shdr;
using Phdr = Elf32_Phdr;
constexpr unsigned char OwnClass = ELFCLASS32;
#endif

#if defined(__x86_64__)
// Elf64_Half is 16 bits wide, as is Elf32_Half, so this type also serves the 32-bit builds.
constexpr Elf64_Half OwnMachine = EM_X86_64;
#elif defined(__i386__)
constexpr Elf64_Half OwnMachine = EM_386;
#elif defined(__aarch64__)
constexpr Elf64_Half OwnMachine = EM_AARCH64;
#elif defined(__arm__)
constexpr Elf64_Half OwnMachine = EM_ARM;
#elif defined(__riscv)
constexpr Elf64_Half OwnMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr Elf64_Half OwnMachine = EM_PPC64;
#elif defined(__s390x__)
constexpr Elf64_Half OwnMachine = EM_S390;
#else
#error "Unknown processor: add its ELF machine number"
#endif

constexpr unsigned char OwnData =
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    ELFDATA2LSB;
#else
    ELFDATA2MSB;
#endif

// T must be a plain structure laid out as in the file. A read cut short by the end of the file
// gives false.
template <typename T>
bool lire(QFile& f, qint64 offset, T& out)
{
    return f.seek(offset) && f.read(reinterpret_cast<char*>(&out), sizeof(T)) == qint64(sizeof(T));
}

// Looks for our note among the notes of [offset, offset + size).
std::optional<QString> chercherNote(QFile& f, qint64 offset, qint64 size)
{
    // The 1 MiB cap keeps a corrupt size field from causing a huge allocation.
    if (offset < 0 || size <= 0 || size > (qint64(1) << 20) || offset + size > f.size())
        return std::nullopt;
    if (!f.seek(offset))
        return std::nullopt;
    const QByteArray notes = f.read(size);
    if (notes.size() != size)
        return std::nullopt;
    qint64 pos = 0;
    // Rounds up to a multiple of 4, the padding of names and contents: 5 becomes 8, 16 stays 16.
    const auto align4 = [](qint64 v) { return (v + 3) & ~qint64(3); };
    // Each note starts with three 32-bit words: name size, content size and type. Ours takes 12 +
    // 8 + 16 = 36 bytes, so from position 0 the next one starts at 36.
    while (pos + 12 <= notes.size()) {
        std::uint32_t h[3];
        std::memcpy(h, notes.constData() + pos, sizeof h);
        const qint64 nameAt = pos + 12;
        const qint64 descAt = nameAt + align4(h[0]);
        const qint64 next = descAt + align4(h[1]);
        if (next > notes.size() || next <= pos)
            return std::nullopt;
        // The name size 5 counts the closing zero, which is compared too.
        if (h[2] == VersionNoteType && h[0] == 5 && h[1] == 16
            && std::memcmp(notes.constData() + nameAt, "TULM", 5) == 0) {
            std::uint32_t v[4];
            std::memcpy(v, notes.constData() + descAt, sizeof v);
            // Only the low 16 bits of each number are kept, so 65537 would read as 1.
            return QString::asprintf("%d.%d.%d.%d", int(v[0] & 0xffff), int(v[1] & 0xffff), int(v[2] & 0xffff),
                                     int(v[3] & 0xffff));
        }
        pos = next;
    }
    return std::nullopt;
}

// Our note among the notes that a table of headers (sections or segments) points to.
template <typename Header, typename Zone>
std::optional<QString> chercherDans(QFile& f, qint64 table, unsigned taille, unsigned nombre, Zone zone)
{
    // An offset of 0 means the file has no such table. Entries are located by our structure's
    // size, so another entry size would misplace them.
    if (table == 0 || taille != sizeof(Header))
        return std::nullopt;
    for (unsigned i = 0; i < nombre && i < 4096; ++i) {
        Header h{};
        if (!lire(f, table + qint64(i) * qint64(sizeof(Header)), h))
            break;
        // The zone function answers -1 for a header that is not a note, and the loop moves on.
        const auto [offset, size] = zone(h);
        if (offset < 0)
            continue;
        if (auto v = chercherNote(f, offset, size))
            return v;
    }
    return std::nullopt;
}

} // namespace

QString VersionFichier(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    Ehdr eh{};
    if (!lire(f, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0)
        return {};
    if (eh.e_ident[EI_CLASS] != OwnClass || eh.e_ident[EI_DATA] != OwnData || eh.e_machine != OwnMachine)
        return {};
    // The section table first (what strip keeps), then the note segments.
    if (auto v = chercherDans<Shdr>(f, eh.e_shoff, eh.e_shentsize, eh.e_shnum, [](const Shdr& h) {
            return h.sh_type == SHT_NOTE ? std::pair(qint64(h.sh_offset), qint64(h.sh_size)) : std::pair(-1ll, 0ll);
        }))
        return *v;
    if (auto v = chercherDans<Phdr>(f, eh.e_phoff, eh.e_phentsize, eh.e_phnum, [](const Phdr& h) {
            // The size in the file is used, not the size in memory, since the bytes are read from
            // disk.
            return h.p_type == PT_NOTE ? std::pair(qint64(h.p_offset), qint64(h.p_filesz)) : std::pair(-1ll, 0ll);
        }))
        return *v;
    return {};
}

} // namespace tulm::sys
