#include "conta100library.h"

#include "stationerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <iterator>

namespace {

// 32-bit Windows compilers decorate __stdcall exports ("_ContA_Read@8") unless the library
// was linked with a definition file; accept both spellings there.
QFunctionPointer resolveExport(QLibrary& library, const char* name, int argumentBytes)
{
    QFunctionPointer function = library.resolve(name);
#if defined(_WIN32) && !defined(_WIN64)
    if (!function) {
        const QByteArray decorated
            = '_' + QByteArray(name) + '@' + QByteArray::number(argumentBytes);
        function = library.resolve(decorated.constData());
    }
#else
    Q_UNUSED(argumentBytes);
#endif
    return function;
}

// Reads the headers of a library file, whatever its byte order, without trusting what they say.
class HeaderReader {
public:
    explicit HeaderReader(QFile& file)
        : m_file(file)
        , m_size(quint64(file.size()))
    {
    }

    quint64 size() const { return m_size; }
    // True when [offset, offset + length) lies within the file.
    bool within(quint64 offset, quint64 length) const
    {
        return offset <= m_size && length <= m_size - offset;
    }
    void setLittleEndian(bool little) { m_little = little; }

    // An unsigned field of 1, 2, 4 or 8 bytes at `offset`; false when it lies beyond the end.
    bool field(quint64 offset, int width, quint64& value)
    {
        if (!within(offset, quint64(width)) || !m_file.seek(qint64(offset)))
            return false;
        uchar bytes[8] {};
        if (m_file.read(reinterpret_cast<char*>(bytes), width) != width)
            return false;
        value = 0;
        for (int i = 0; i < width; ++i)
            value |= quint64(bytes[m_little ? i : width - 1 - i]) << (8 * i);
        return true;
    }

private:
    QFile& m_file;
    quint64 m_size;
    bool m_little = true;
};

// ELF: the program headers and the section header table, and every part of the file a
// program header names (the loader maps those), lie within the file.
QString elfDamage(HeaderReader& reader, const QByteArray& ident)
{
    const bool wide = ident[4] == 2; // ELFCLASS64
    if (ident[4] != 1 && !wide)
        return QStringLiteral("unknown ELF class");
    reader.setLittleEndian(ident[5] != 2); // ELFDATA2MSB
    const int word = wide ? 8 : 4;
    quint64 phoff = 0, shoff = 0, phentsize = 0, phnum = 0, shentsize = 0, shnum = 0;
    const quint64 at = wide ? 0x20 : 0x1C; // e_phoff
    if (!reader.field(at, word, phoff) || !reader.field(at + word, word, shoff)
        || !reader.field(at + 2 * word + 6, 2, phentsize)
        || !reader.field(at + 2 * word + 8, 2, phnum)
        || !reader.field(at + 2 * word + 10, 2, shentsize)
        || !reader.field(at + 2 * word + 12, 2, shnum))
        return QStringLiteral("its ELF header is incomplete");
    const quint64 phentMinimum = wide ? 56 : 32;
    if (phnum == 0 || phentsize < phentMinimum || !reader.within(phoff, phnum * phentsize))
        return QStringLiteral("its program headers lie beyond its end");
    if (shoff != 0 && !reader.within(shoff, shnum * shentsize))
        return QStringLiteral("its section header table lies beyond its end");
    for (quint64 i = 0; i < phnum; ++i) {
        const quint64 entry = phoff + i * phentsize;
        quint64 offset = 0, length = 0;
        // p_offset and p_filesz: 64-bit entries keep p_flags before p_offset.
        const bool read = wide
            ? reader.field(entry + 8, 8, offset) && reader.field(entry + 32, 8, length)
            : reader.field(entry + 4, 4, offset) && reader.field(entry + 16, 4, length);
        if (!read || !reader.within(offset, length))
            return QStringLiteral("a segment the loader maps lies beyond its end");
    }
    return {};
}

// PE: the headers, the section table and every section's raw data lie within the file.
QString peDamage(HeaderReader& reader)
{
    quint64 peOffset = 0, signature = 0, sections = 0, optionalSize = 0;
    if (!reader.field(0x3C, 4, peOffset) || !reader.field(peOffset, 4, signature)
        || signature != 0x00004550 // "PE\0\0"
        || !reader.field(peOffset + 6, 2, sections)
        || !reader.field(peOffset + 20, 2, optionalSize))
        return QStringLiteral("its PE header is incomplete");
    const quint64 table = peOffset + 24 + optionalSize;
    if (!reader.within(table, sections * 40))
        return QStringLiteral("its section table lies beyond its end");
    for (quint64 i = 0; i < sections; ++i) {
        quint64 rawSize = 0, rawOffset = 0;
        if (!reader.field(table + i * 40 + 16, 4, rawSize)
            || !reader.field(table + i * 40 + 20, 4, rawOffset)
            || (rawSize != 0 && !reader.within(rawOffset, rawSize)))
            return QStringLiteral("a section lies beyond its end");
    }
    return {};
}

// Why a library file cannot be loaded safely, or empty. The system's loader maps a file cut
// short as if it were whole and the process dies of a bus error on the first missing page,
// so the headers are checked first. A file of no known format is left to the loader, whose
// message says what it is.
QString libraryDamage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    HeaderReader reader(file);
    const QByteArray start = file.read(16);
    if (start.startsWith("\x7f"
                         "ELF"))
        return start.size() < 16 ? QStringLiteral("its ELF header is incomplete")
                                 : elfDamage(reader, start);
    if (start.startsWith("MZ"))
        return peDamage(reader);
    return {};
}

// The file QLibrary loads for `name`: the file itself, else the platform's library file name
// in the same folder. Empty for a bare name, which the system's loader searches for itself.
QString libraryFile(const QString& name)
{
    const QFileInfo info(name);
    if (info.isFile())
        return info.filePath();
    if (!name.contains(u'/') && !name.contains(u'\\'))
        return {};
#ifdef Q_OS_WIN
    const QString file = info.dir().filePath(info.fileName() + QStringLiteral(".dll"));
#elif defined(Q_OS_MACOS)
    const QString file
        = info.dir().filePath(QStringLiteral("lib") + info.fileName() + QStringLiteral(".dylib"));
#else
    const QString file
        = info.dir().filePath(QStringLiteral("lib") + info.fileName() + QStringLiteral(".so"));
#endif
    return QFileInfo(file).isFile() ? file : QString();
}

} // namespace

ContA100Library::ContA100Library() = default;

ContA100Library::ContA100Library(const QString& location)
    : m_location(location)
{
}

QString ContA100Library::fileName() const { return isLoaded() ? m_library.fileName() : QString(); }

QStringList ContA100Library::candidates() const
{
    if (!m_location.isEmpty()) {
        const QFileInfo info(m_location);
        if (info.isDir())
            return { QDir(m_location).filePath(LibraryName) };
        return { m_location };
    }
    QStringList names;
    // QLibrary never looks in the executable's folder by itself.
    if (QCoreApplication::instance())
        names << QDir(QCoreApplication::applicationDirPath()).filePath(LibraryName);
    names << LibraryName;
    return names;
}

void ContA100Library::load()
{
    if (isLoaded())
        return;

    QStringList failures;
    bool loaded = false;
    for (const QString& name : candidates()) {
        const QString file = libraryFile(name);
        const QString damage = file.isEmpty() ? QString() : libraryDamage(file);
        if (!damage.isEmpty()) {
            failures << QStringLiteral("%1 (the file is damaged or cut short: %2)")
                            .arg(QDir::toNativeSeparators(file), damage);
            continue;
        }
        m_library.setFileName(name);
        if (m_library.load()) {
            loaded = true;
            break;
        }
        const QString where = name == LibraryName ? QStringLiteral("the system's search path")
                                                  : QDir::toNativeSeparators(name);
        failures << QStringLiteral("%1 (%2)").arg(where, m_library.errorString());
    }
    if (!loaded) {
        throw StationError(
            QStringLiteral("The reader controller library %1 could not be loaded; "
                           "looked for it in: %2")
                .arg(QLatin1String(LibraryName), failures.join(QStringLiteral("; "))));
    }
    resolveAll();
}

void ContA100Library::resolveAll()
{
    struct Export {
        const char* name;
        int argumentBytes;
    };
    static constexpr Export exports[] = {
        { "ContA_OpenPort", 8 },
        { "ContA_Read", 8 },
        { "ContA_Delete", 4 },
        { "ContA_Relay", 8 },
    };
    QFunctionPointer functions[std::size(exports)] {};
    QStringList missing;
    for (size_t i = 0; i < std::size(exports); ++i) {
        functions[i] = resolveExport(m_library, exports[i].name, exports[i].argumentBytes);
        if (!functions[i])
            missing << QLatin1String(exports[i].name);
    }
    if (!missing.isEmpty()) {
        // errorString() says nothing useful after a failed resolve(): name the file instead.
        const QString file = QDir::toNativeSeparators(m_library.fileName());
        m_library.unload();
        throw StationError(QStringLiteral("The reader controller library %1 has no function %2")
                               .arg(file, missing.join(QStringLiteral(", "))));
    }
    m_read = reinterpret_cast<ContA_ReadFn>(functions[1]);
    m_delete = reinterpret_cast<ContA_DeleteFn>(functions[2]);
    m_relay = reinterpret_cast<ContA_RelayFn>(functions[3]);
    m_openPort = reinterpret_cast<ContA_OpenPortFn>(functions[0]);
}

int32_t ContA100Library::OpenPort(int32_t port, int32_t baudRate)
{
    load();
    return m_openPort(port, baudRate);
}

int32_t ContA100Library::Read(int32_t readerId, char* cardBuffer)
{
    load();
    return m_read(readerId, cardBuffer);
}

int32_t ContA100Library::Delete(int32_t readerId)
{
    load();
    return m_delete(readerId);
}

int32_t ContA100Library::Relay(int32_t readerId, int32_t relay)
{
    load();
    return m_relay(readerId, relay);
}
