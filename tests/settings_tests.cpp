#include <settings.h>
#include <settingsvalues.h>
#include <stationerror.h>
#include <textconv.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct PathCase {
    const char* executable;
    const char* settingsFile;
};

TEST(filePathFor, CutsFourCharactersAtTheFirstDot)
{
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
    QTemporaryDir dir;
    Settings settings { dir.path() + QStringLiteral("/gatestation") };

    void write(const QByteArray& content)
    {
        QFile file(settings.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray content() const
    {
        QFile file(settings.path());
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
    EXPECT_EQ(read("Ayarlar", "Com Port", "1"), "1");
    EXPECT_EQ(content(), "[Ayarlar]\nCom Port=1\n");
    // The second call finds the key and writes nothing more.
    EXPECT_EQ(read("Ayarlar", "Com Port", "2"), "1");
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
    for (const auto& c : cases) {
        write(c.before);
        EXPECT_EQ(read(c.section, c.key, c.def), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_EQ(content(), c.after.isEmpty() ? c.before : c.after) << c.name;
    }
}

TEST_F(ReadSettingTest, ValueIsCutAt2047Characters)
{
    write("[A]\nk=" + QByteArray(3000, 'v') + "\n");
    EXPECT_EQ(read("A", "k", "d"), QString(2047, u'v'));
}

TEST_F(ReadSettingTest, ReadOnlyFileWorksUntilAWriteIsNeeded)
{
    write("[A]\nk=1\n");
    QFile::setPermissions(settings.path(), QFileDevice::ReadOwner | QFileDevice::ReadUser);
    EXPECT_EQ(read("A", "k", "d"), "1");
    try {
        read("A", "missing", "d");
        FAIL() << "expected the write to fail";
    } catch (const StationError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unable to write to %1").arg(settings.path()));
    }
    QFile::setPermissions(settings.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(content(), "[A]\nk=1\n");
}

TEST(read, UnwritableFolderReportsThePath)
{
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

    EXPECT_TRUE(settingFlag(QStringLiteral("1")));
    for (const char* text : { "0", "01", "yes", "True", " 1", "" })
        EXPECT_FALSE(settingFlag(QString::fromUtf8(text))) << text;
}

TEST(openInEditor, HandsTheSettingsFileToTheEditor)
{
    Settings settings(QStringLiteral("/opt/station/gate.exe"));
    QString opened;
    settings.setEditorLauncher([&](const QString& path) { opened = path; });
    settings.openInEditor();
    EXPECT_EQ(opened, QStringLiteral("/opt/station/gate.Ini"));
}

}
