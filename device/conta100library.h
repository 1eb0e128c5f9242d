#pragma once

#include "conta100api.h"
#include "readercontroller.h"

#include <QLibrary>
#include <QString>

// Binds the ContA100 reader controller library (the vendor's or the simulated bus) loaded at
// run time. The library is loaded on first use, normally when the operator opens the port:
// by default from the executable's folder first, then by its bare name from the system's search
// path (ContA100.dll on Windows, libContA100.so on Linux). A missing library or function raises
// StationError naming it and where it was looked for; nothing is resolved lazily after that.
// A library file whose headers name parts beyond its end (cut short, damaged) is refused with
// the same kind of error before the system's loader maps it, and the next place is tried.
//
// Called from one thread at a time (the station calls it from the gate engine's thread only). The
// library stays loaded for the life of the process, as the station never closes the port.
class ContA100Library : public ReaderController {
public:
    static constexpr const char* LibraryName = "ContA100";

    // Searches the executable's folder, then the system's search path.
    ContA100Library();
    // Searches only `location`: a folder that holds the library, or the library file itself.
    explicit ContA100Library(const QString& location);

    // Loads the library and resolves the four functions unless that is already done.
    // Throws StationError when the library or one of its functions is missing, or its file is
    // damaged or cut short.
    void load();
    bool isLoaded() const { return m_openPort != nullptr; }
    // The file that was loaded; empty before load().
    QString fileName() const;

    // Each call loads the library first when needed (and may throw StationError), then passes
    // its arguments and result unchanged.
    int32_t OpenPort(int32_t port, int32_t baudRate) override;
    int32_t Read(int32_t readerId, char* cardBuffer) override;
    int32_t Delete(int32_t readerId) override;
    int32_t Relay(int32_t readerId, int32_t relay) override;

private:
    QStringList candidates() const;
    void resolveAll();

    QString m_location;
    QLibrary m_library;
    ContA_OpenPortFn m_openPort = nullptr;
    ContA_ReadFn m_read = nullptr;
    ContA_DeleteFn m_delete = nullptr;
    ContA_RelayFn m_relay = nullptr;
};
