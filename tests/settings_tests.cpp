/*
 * Checks the station's settings file: how Settings derives the .Ini path from an executable path,
 * how read() finds a section and key and writes the default back when the value is missing or
 * blank, how it treats file modes and paths it cannot read or write, and the text conversions and
 * editor launch around it. ReadSettingTest gives each test a fresh temporary folder holding a
 * Settings object built on a gatestation path. Its write() and content() helpers prepare and
 * inspect the file at settings.path() directly. Failures come back as StationError, with a message
 * naming the path.
 */
#include <settings.h>
#include <settingsvalues.h>
#include <stationerror.h>
#include <textconv.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct PathCase {
    const char* executable;
    const char* settingsFile;
};

TEST(filePathFor, CutsFourCharactersAtTheFirstDot)
{
    // The cut starts at the first dot of the file name and removes four characters: "a.b.exe"
    // loses ".b.e", leaving "axe" plus ".Ini". "ab.c" has only two characters from the dot, so
    // everything after the name goes. A name with no dot just gets ".Ini".
    const PathCase cases[] = {
        { "C:/Station/gate.exe", "C:/Station/gate.Ini" },
        { "/opt/station/a.b.exe", "/opt/station/axe.Ini" },
        { "/opt/station/gatestation", "/opt/station/gatestation.Ini" },
        { "/opt/st.1/gate", "/opt/st.1/gate.Ini" }, // a dot in the folder does not count
        { "/opt/station/ab.c", "/opt/station/ab.Ini" }, // fewer than four characters to cut
    };
    for (const auto& c : cases)
        EXPECT_EQ(Settings::filePathFor(QString::fromUtf8(c.executable)),
            QString::fromUtf8(c.settingsFile))
            << c.executable;
}

class ReadSettingTest : public ::testing::Test {
protected:
    // Created per test and removed with it, so no case sees another test's file.
    QTemporaryDir dir;
    // path() appends ".Ini" to this base, as the unwritable-folder test's message shows.
    Settings settings { dir.path() + QStringLiteral("/gatestation") };

    void write(const QByteArray& content)
    {
        QFile file(settings.path());
        // An ASSERT failure here only returns from this helper; the test itself goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray content() const
    {
        QFile file(settings.path());
        // The "<no file>" marker tells a missing file apart from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
    }
    QString read(const char* section, const char* key, const char* def)
    {
        return settings.read(
            QString::fromUtf8(section), QString::fromUtf8(key), QString::fromUtf8(def));
    }
};

TEST_F(ReadSettingTest, MissingFileIsCreatedWithTheDefault)
{
    // The first read creates the file holding the section and the key with the default.
    EXPECT_EQ(read("Ayarlar", "Com Port", "1"), "1");
    EXPECT_EQ(content(), "[Ayarlar]\nCom Port=1\n");
    // The second call finds the key and writes nothing more.
    EXPECT_EQ(read("Ayarlar", "Com Port", "2"), "1");
    // A new key is appended to the end of the existing section.
    EXPECT_EQ(read("Ayarlar", "Com Port Baud Rate", "19200"), "19200");
    EXPECT_EQ(content(), "[Ayarlar]\nCom Port=1\nCom Port Baud Rate=19200\n");
}

struct ReadCase {
    const char* name;
    QByteArray before;
    const char* section;
    const char* key;
    const char* def;
    const char* expected;
    QByteArray after; // empty: the file must be unchanged
};

TEST_F(ReadSettingTest, PrivateProfileRules)
{
    // Cases worth noting: a non-empty garbage value is returned as it is; the file's own CRLF
    // endings are used for a key added after the section's last key line and before its trailing
    // blank line; a missing final line break is supplied before a new section.
    const ReadCase cases[] = {
        { "empty value is replaced and written back",
            "[SQL Server Params]\nServer Name=\nLogin Name=x\n", "SQL Server Params", "Server Name",
            "PGZKMM", "PGZKMM", "[SQL Server Params]\nServer Name=PGZKMM\nLogin Name=x\n" },
        { "blank value counts as empty", "[A]\nk=   \n", "A", "k", "d", "d", "[A]\nk=d\n" },
        { "garbage stays in the file", "[Ayarlar]\nKisa Sure Bekleme=abc\n", "Ayarlar",
            "Kisa Sure Bekleme", "10", "abc", "" },
        { "names match without case, value trimmed", "[ayarlar]\n  com PORT  =  7  \n", "Ayarlar",
            "Com Port", "1", "7", "" },
        { "first matching section wins", "[A]\nk=1\n[a]\nk=2\n", "A", "k", "d", "1", "" },
        { "key of another section is not found", "[A]\nk=1\n[B]\n", "B", "k", "d", "d",
            "[A]\nk=1\n[B]\nk=d\n" },
        { "empty section and key read as XXX", "", "", "", "d", "d", "[XXX]\nXXX=d\n" },
        { "comments, blanks, unknown keys and CRLF survive",
            "; station\r\n[Other]\r\nx=1\r\n\r\n[Ayarlar]\r\nnot a key line\r\nCom Port=3\r\n\r\n; "
            "end\r\n",
            "Ayarlar", "Uzun Sure Bekleme", "30", "30",
            "; station\r\n[Other]\r\nx=1\r\n\r\n[Ayarlar]\r\nnot a key line\r\nCom Port=3\r\nUzun "
            "Sure Bekleme=30\r\n\r\n; end\r\n" },
        { "new section after a last line without line break", "[A]\nk=1", "B", "k", "2", "2",
            "[A]\nk=1\n[B]\nk=2\n" },
        { "garbage lines and binary bytes are kept", QByteArray("\x01\xff[\n=x\n[A\nk=1\n"), "A",
            "k", "d", "d", QByteArray("\x01\xff[\n=x\n[A\nk=1\n[A]\nk=d\n") },
    };
    // Each case rewrites the whole file, so the cases share no state; an empty expected text means
    // the bytes must be exactly as written.
    for (const auto& c : cases) {
        write(c.before);
        EXPECT_EQ(read(c.section, c.key, c.def), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_EQ(content(), c.after.isEmpty() ? c.before : c.after) << c.name;
    }
}

TEST_F(ReadSettingTest, ValueIsCutAt2047Characters)
{
    // A 3000-character value reads back as its first 2047 characters.
    write("[A]\nk=" + QByteArray(3000, 'v') + "\n");
    EXPECT_EQ(read("A", "k", "d"), QString(2047, u'v'));
}

TEST_F(ReadSettingTest, ReadOnlyFileWorksUntilAWriteIsNeeded)
{
    write("[A]\nk=1\n");
    QFile::setPermissions(settings.path(), QFileDevice::ReadOwner | QFileDevice::ReadUser);
    // Reading a key that is present needs no write, so a read-only file is enough.
    EXPECT_EQ(read("A", "k", "d"), "1");
    try {
        // A missing key forces a write, which fails with a StationError naming the path, and
        // leaves the file as it was.
        read("A", "missing", "d");
        FAIL() << "expected the write to fail";
    } catch (const StationError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unable to write to %1").arg(settings.path()));
    }
    QFile::setPermissions(settings.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(content(), "[A]\nk=1\n");
}

// The mode bits of a file, as the system has them.
mode_t modeOf(const QString& path)
{
    struct stat info { };
    // Masks with 07777 to keep the permission bits and drop the file-type bits; a failed stat
    // gives 0.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(ReadSettingTest, ACreatedFileIsReadableByItsOwnerOnly)
{
    // The file holds the database password.
    const mode_t oldMask = ::umask(022);
    // Under umask 022 a file created with mode 0666 would get 0644, so 0600 shows that the mode is
    // set explicitly, to owner read and write only.
    read("SQL Server Params", "Numeric Pswd Encrypted", "Vqz");
    ::umask(oldMask);
    EXPECT_EQ(modeOf(settings.path()), mode_t(0600));
}

TEST_F(ReadSettingTest, AWriteKeepsTheModeOfAnExistingFile)
{
    write("[A]\nk=1\n");
    // The existing file is set to 0640; after a key is appended it must still be 0640, not 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(settings.path()).constData(), 0640), 0);
    read("A", "missing", "d");
    EXPECT_EQ(content(), "[A]\nk=1\nmissing=d\n");
    EXPECT_EQ(modeOf(settings.path()), mode_t(0640));
}

TEST_F(ReadSettingTest, AFileThatCannotBeReadIsAnErrorAndStaysAsItWas)
{
    // The path is a folder: it exists, and cannot be read as a file.
    ASSERT_TRUE(QDir().mkdir(settings.path()));
    // Both a present-looking key and a missing one fail with the read error: read() stops before
    // writing a default.
    for (const char* key : { "k", "missing" }) {
        try {
            read("A", key, "d");
            ADD_FAILURE() << "expected the read to fail";
        } catch (const StationError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Unable to read %1").arg(settings.path()));
        }
    }
    // The folder is still a folder, so nothing was written over it.
    EXPECT_TRUE(QFileInfo(settings.path()).isDir());
}

TEST_F(ReadSettingTest, AWritableFileThatCannotBeReadIsNotReplaced)
{
    // A file that the station's user may write but not read. Root reads every file, so the
    // file belongs to "nobody" and the station runs in a child process as that user.
    const QByteArray operatorFile
        = "[SQL Server Params]\nDatabase Name=FACILITY\nServer Name=db1\n";
    write(operatorFile);
    const QByteArray path = QFile::encodeName(settings.path());
    const QByteArray folder = QFile::encodeName(dir.path());
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
    }
    // Mode 0200 lets the owner write but not read; the folder at 0777 lets the child create files,
    // so replacing the file would be possible and the test checks that read() does not do it.
    ASSERT_EQ(::chmod(path.constData(), 0200), 0);
    ASSERT_EQ(::chmod(folder.constData(), 0777), 0);

    // The child reports through its exit code, since a gtest assertion in the child would not
    // reach this process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int outcome = 0; // 0: failed as it should; 1: returned a value; 2: another message
        // Exit code 3 marks a failure to drop to the other user, which the parent reports as a
        // non-zero status.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        try {
            settings.read(QStringLiteral("SQL Server Params"), QStringLiteral("Login Name"),
                QStringLiteral("sa"));
            outcome = 1;
        } catch (const StationError& error) {
            if (error.message() != QStringLiteral("Unable to read %1").arg(settings.path()))
                outcome = 2;
        }
        ::_exit(outcome);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a value was returned, 2: another message";
    // Gives read permission back so content() can compare the bytes with what was written.
    ASSERT_EQ(::chmod(path.constData(), 0600), 0);
    EXPECT_EQ(content(), operatorFile);
}

TEST(read, UnwritableFolderReportsThePath)
{
    // The folder does not exist, so creating the file fails with the write error on the full .Ini
    // path.
    Settings settings(QStringLiteral("/nonexistent-folder/gatestation"));
    try {
        settings.read(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("d"));
        FAIL();
    } catch (const StationError& error) {
        EXPECT_EQ(error.message(),
            QStringLiteral("Unable to write to /nonexistent-folder/gatestation.Ini"));
    }
}

TEST(SettingConversions, IntegersAndFlags)
{
    const struct {
        const char* text;
        int expected;
    } numbers[]
        = { { "12", 12 }, { " 12", 12 }, { "-5", -5 }, { "+7", 7 }, { "$1F", 31 }, { "0x10", 16 },
              { "abc", 10 }, { "12 ", 10 }, { "", 10 }, { "1.5", 10 }, { "99999999999", 10 } };
    for (const auto& n : numbers)
        EXPECT_EQ(textToInt(QString::fromUtf8(n.text), 10), n.expected) << n.text;

    // Only the exact text "1" is true: "01", " 1" and "True" are false.
    EXPECT_TRUE(settingFlag(QStringLiteral("1")));
    for (const char* text : { "0", "01", "yes", "True", " 1", "" })
        EXPECT_FALSE(settingFlag(QString::fromUtf8(text))) << text;
}

TEST(openInEditor, HandsTheSettingsFileToTheEditor)
{
    Settings settings(QStringLiteral("/opt/station/gate.exe"));
    QString opened;
    // The launcher replaces the real editor start and just records the path it was given.
    settings.setEditorLauncher([&](const QString& path) { opened = path; });
    settings.openInEditor();
    // The path is derived just as filePathFor derives it: "gate.exe" becomes "gate.Ini".
    EXPECT_EQ(opened, QStringLiteral("/opt/station/gate.Ini"));
}

}
