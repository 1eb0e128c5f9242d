#include "conta100library.h"

#include "stationerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
