// The settings store: the registry class's read and write rules, and LoadSettings over its table.
#include "module/general.h"
#include "qt_print.h"
#include "registry/store.h"
#include "settings/c_registry.h"
#include "settings/registry_access.h"
#include "settings/settings.h"
#include "support/test_env.h"
#include "vb/vb_error.h"

#include <QFile>
#include <QSet>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/resource.h>

using namespace app;

namespace {

// The same settings key the helpers below read and write, always at LocalMachine.
const std::string kKey = "Software\\Quorrel\\TavrinePro\\Settings";

// While active, this process cannot make any file longer than a few bytes (writes fail with EFBIG),
// as on a full disk.
class FileGrowthBlock {
public:
    // With active false it does nothing, so each test case can choose whether to block without
    // branching.
    explicit FileGrowthBlock(bool active)
        : m_active(active)
    {
        if (!m_active) return;
        // The old limit is saved for the destructor before it is lowered.
        getrlimit(RLIMIT_FSIZE, &m_old);
        // SIGXFSZ is ignored, so an oversized write fails with EFBIG instead of ending the
        // process, which is the signal's default action.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit is lowered, to 8 bytes. The hard limit stays, so the destructor can
        // raise the soft limit back.
        limit.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit and then the handler. The block must be destroyed before the test writes
    // any larger file.
    ~FileGrowthBlock()
    {
        if (!m_active) return;
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // Not copyable, since a copy's destructor would restore the limit and handler a second time.
    FileGrowthBlock(const FileGrowthBlock&) = delete;
    FileGrowthBlock& operator=(const FileGrowthBlock&) = delete;

private:
    bool m_active;
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

class SettingsTest : public testing::Test {
protected:
    // A fresh store per test in its own temporary folder, installed as the global settings store.
    void SetUp() override
    {
        m_store = std::make_unique<registry::Store>(
            (testenv::makeTempDir(QStringLiteral("settings")) + "/registry").toStdString());
        setSettingsStore(m_store.get());
    }
    void TearDown() override
    {
        // Also clears any read observer a test set, because it may capture that test's locals.
        setSettingsStore(nullptr);
        setSettingReadObserver({});
    }
    // ASSERT_EQ returns only from this helper, so a failed write does not stop the calling test.
    void store(const char* name, const registry::Value& v)
    {
        ASSERT_EQ(m_store->setValue(registry::Root::LocalMachine, kKey, name, v), registry::Status::Ok);
    }
    void storeText(const char* name, const char* text) { store(name, registry::Value::sz(text)); }
    // The status of getValue is ignored, so a missing value yields a default-built Value.
    registry::Value stored(const char* name)
    {
        registry::Value v;
        m_store->getValue(registry::Root::LocalMachine, kKey, name, &v);
        return v;
    }

    std::unique_ptr<registry::Store> m_store;
};

TEST_F(SettingsTest, EmptyStoreGivesEveryDefault)
{
    Settings s;
    LoadSettingsInto(s);
    EXPECT_EQ(s.SnapTimeout, 40000);
    EXPECT_EQ(s.SlotTimeout, 60);
    EXPECT_EQ(s.ThreadsCount, 4);
    EXPECT_EQ(s.DelayTime, 1000);
    EXPECT_EQ(s.MaxListingCount, 1000000);
    EXPECT_EQ(s.JpegQuality, 80);
    EXPECT_EQ(s.ImageWidth, 120);
    EXPECT_EQ(s.ImageHeight, 90);
    EXPECT_EQ(s.WatermarkText, QStringLiteral("Quorrel"));
    EXPECT_EQ(s.WatermarkFontname, QStringLiteral("Arial"));
    EXPECT_EQ(s.WatermarkForeColor, 255);
    EXPECT_TRUE(s.WatermarkFontBold);
    EXPECT_FALSE(s.WatermarkFontItalic);
    EXPECT_EQ(s.WatermarkStyle, 4);
    EXPECT_EQ(s.FrameSolidColor, 0x4F4F4F);
    EXPECT_EQ(s.ShadowCanvasColor, 0xDFDFDF);
    EXPECT_EQ(s.TwistAngle, 10);
    EXPECT_EQ(s.ViewerPageSize, 500);
    EXPECT_EQ(s.WatermarkImage, QString());
    // The default ignore list starts with .exe and .zip and has 38 comma-separated entries.
    EXPECT_TRUE(s.IgnoreFiles.startsWith(QStringLiteral(".exe,.zip,")));
    EXPECT_EQ(s.IgnoreFiles.split(QLatin1Char(',')).size(), 38);
    EXPECT_EQ(s.OutputFolder, AppFolder() + QStringLiteral("Snapshots"));
    EXPECT_EQ(s.FrameEffectSliceFile, AppFolder() + QStringLiteral("FrameEffectSlice.jpg"));
    EXPECT_EQ(s.VignetteEffectFile, AppFolder() + QStringLiteral("VignetteEffect.jpg"));
    EXPECT_EQ(s.ViewerFolder, AppFolder());
    EXPECT_FALSE(s.TavrineAddress.isEmpty());
}

TEST_F(SettingsTest, StoredTextsConvertToTheirVariables)
{
    // Each case stores one text, loads a fresh Settings and reads one field. The one Timeout text
    // feeds both SnapTimeout and SlotTimeout.
    const struct {
        const char* key;
        const char* text;
        std::function<int64_t(const Settings&)> read;
        int64_t expected;
    } cases[] = {
        {"Timeout", "30000", [](const Settings& s) { return s.SnapTimeout; }, 30000},
        {"Timeout", "30000", [](const Settings& s) { return s.SlotTimeout; }, 30000},
        {"JpegQuality", "12.5", [](const Settings& s) { return s.JpegQuality; }, 12},
        {"JpegQuality", "2.5", [](const Settings& s) { return s.JpegQuality; }, 2},
        {"JpegQuality", "3.5", [](const Settings& s) { return s.JpegQuality; }, 4},
        {"JpegQuality", " 77 ", [](const Settings& s) { return s.JpegQuality; }, 77},
        {"JpegQuality", "abc", [](const Settings& s) { return s.JpegQuality; }, 80},
        {"JpegQuality", "", [](const Settings& s) { return s.JpegQuality; }, 80},
        {"JpegQuality", "99999999999", [](const Settings& s) { return s.JpegQuality; }, 80},
        {"WatermarkFontBold", "False", [](const Settings& s) { return s.WatermarkFontBold; }, 0},
        {"WatermarkFontBold", "True", [](const Settings& s) { return s.WatermarkFontBold; }, 1},
        {"WatermarkFontItalic", "True", [](const Settings& s) { return s.WatermarkFontItalic; }, 1},
        {"WatermarkFontItalic", "1", [](const Settings& s) { return s.WatermarkFontItalic; }, 1},
        {"WatermarkFontItalic", "maybe", [](const Settings& s) { return s.WatermarkFontItalic; }, 0},
        {"ImageType", "4", [](const Settings& s) { return s.ImageType; }, 4},
        {"ImageType", "5", [](const Settings& s) { return s.ImageType; }, 5},
        {"ImageType", "6", [](const Settings& s) { return s.ImageType; }, 0},
        {"ImageType", "-1", [](const Settings& s) { return s.ImageType; }, 0},
        {"ThreadsCount", "0", [](const Settings& s) { return s.ThreadsCount; }, 1},
        {"ThreadsCount", "-3", [](const Settings& s) { return s.ThreadsCount; }, 1},
        {"ThreadsCount", "8", [](const Settings& s) { return s.ThreadsCount; }, 8},
        {"ThreadsCount", "100", [](const Settings& s) { return s.ThreadsCount; }, 100},
        {"ThreadsCount", "101", [](const Settings& s) { return s.ThreadsCount; }, 100},
        {"ThreadsCount", "2147483647", [](const Settings& s) { return s.ThreadsCount; }, 100},
        {"WatermarkForeColor", "16777215", [](const Settings& s) { return s.WatermarkForeColor; }, 16777215},
    };
    // Fractions round half to even (2.5 gives 2, 3.5 gives 4, 12.5 gives 12), and spaces around
    // digits are ignored. Unreadable, empty or too-large text gives the default 80. ImageType 6 or
    // -1 gives 0, and ThreadsCount is kept within 1 to 100.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = '" + c.text + "'");
        // The whole key is deleted between cases, so only this case's value exists and every other
        // setting loads its default.
        m_store->deleteKey(registry::Root::LocalMachine, kKey);
        storeText(c.key, c.text);
        Settings s;
        LoadSettingsInto(s);
        EXPECT_EQ(c.read(s), c.expected);
    }
}

TEST_F(SettingsTest, StoredTextSettingsKeepTheirText)
{
    // An empty stored text stays empty instead of taking the default watermark text. Brackets and
    // spaces in a folder name pass through unchanged.
    storeText("WatermarkText", "");
    storeText("OutputFolder", "/srv/shots [old]");
    Settings s;
    LoadSettingsInto(s);
    EXPECT_EQ(s.WatermarkText, QString());
    EXPECT_EQ(s.OutputFolder, QStringLiteral("/srv/shots [old]"));
}

TEST_F(SettingsTest, DwordValuesWrittenByAnotherToolReadAsNumbers)
{
    store("JpegQuality", registry::Value::dword(55));
    // Little- and big-endian DWORDs both read as numbers, and a zero DWORD reads as false.
    store("ImageWidth", registry::Value::dwordBigEndian(640));
    store("WatermarkFontBold", registry::Value::dword(0));
    Settings s;
    LoadSettingsInto(s);
    EXPECT_EQ(s.JpegQuality, 55);
    EXPECT_EQ(s.ImageWidth, 640);
    EXPECT_FALSE(s.WatermarkFontBold);
}

TEST_F(SettingsTest, BinaryValueInATextSettingFallsBackToTheDefault)
{
    // A binary value where text or a number is expected is ignored, and the default is used for
    // both kinds alike.
    store("WatermarkText", registry::Value::binary({1, 2, 3}));
    store("ImageHeight", registry::Value::binary({9}));
    Settings s;
    LoadSettingsInto(s);
    EXPECT_EQ(s.WatermarkText, QStringLiteral("Quorrel"));
    EXPECT_EQ(s.ImageHeight, 90);
}

TEST_F(SettingsTest, ReadsEveryRowInTableOrder)
{
    QStringList seen;
    // The observer receives each key name as it is read, so seen records the exact order of reads.
    setSettingReadObserver([&](const QString& key) { seen << key; });
    LoadSettings();
    // 114 reads but 113 distinct names: only Timeout is read twice, at indices 0 and 6.
    ASSERT_EQ(seen.size(), 114);
    EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), 113);
    EXPECT_EQ(seen[0], QStringLiteral("Timeout"));
    EXPECT_EQ(seen[1], QStringLiteral("EnableJava"));
    EXPECT_EQ(seen[5], QStringLiteral("IgnoreFiles"));
    EXPECT_EQ(seen[6], QStringLiteral("Timeout"));
    EXPECT_EQ(seen[69], QStringLiteral("ErodeBorderColor"));
    EXPECT_EQ(seen[101], QStringLiteral("FrameEffectSliceFile"));
    EXPECT_EQ(seen[110], QStringLiteral("OutputFolder"));
    EXPECT_EQ(seen[113], QStringLiteral("FullSnapshot"));
    // The window placement keys are not part of this table.
    EXPECT_FALSE(seen.contains(QStringLiteral("MainLeft")));
    const auto rows = settingRows();
    // Row numbers in settingRows start at 1 and match the read order one for one.
    for (int i = 0; i < 114; ++i) {
        EXPECT_EQ(rows[size_t(i)].row, i + 1);
        EXPECT_EQ(seen[i], QString::fromUtf8(rows[size_t(i)].key)) << "row " << i + 1;
    }
}

TEST_F(SettingsTest, WrittenTextChoosesItsValueType)
{
    // No percent sign, or a single one, gives Sz. "%%" is also Sz, while "%%%" and "a%b%" are
    // ExpandSz.
    const struct {
        const char* text;
        registry::ValueType type;
    } cases[] = {
        {"%HOME%/shots", registry::ValueType::ExpandSz},
        {"100%", registry::ValueType::Sz},
        {"%%", registry::ValueType::Sz},
        {"a%b%", registry::ValueType::ExpandSz},
        {"%a", registry::ValueType::Sz},
        {"%%%", registry::ValueType::ExpandSz},
        {"plain", registry::ValueType::Sz},
        {"", registry::ValueType::Sz},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteAppSetting(QStringLiteral("WatermarkText"), automation::Variant(c.text));
        const registry::Value v = stored("WatermarkText");
        EXPECT_EQ(v.type, c.type);
        // The text itself is stored unchanged whichever type is chosen.
        EXPECT_EQ(v.text, std::string(c.text));
    }
}

TEST_F(SettingsTest, ExpandableTextReadsBackExpanded)
{
    // A variable set only for this test. An undefined variable in stored text reads back exactly
    // as written.
    qputenv("TAVRINE_SETTINGS_TEST_DIR", "/data/shots");
    WriteAppSetting(QStringLiteral("OutputFolder"), automation::Variant("%TAVRINE_SETTINGS_TEST_DIR%/today"));
    EXPECT_EQ(ReadAppSetting(QStringLiteral("OutputFolder"), automation::Variant("")).toQString(),
        QStringLiteral("/data/shots/today"));
    WriteAppSetting(QStringLiteral("OutputFolder"), automation::Variant("%TAVRINE_NO_SUCH_VARIABLE_X%/a"));
    EXPECT_EQ(ReadAppSetting(QStringLiteral("OutputFolder"), automation::Variant("")).toQString(),
        QStringLiteral("%TAVRINE_NO_SUCH_VARIABLE_X%/a"));
    // EXPECT failures do not end the test, so this cleanup is always reached.
    qunsetenv("TAVRINE_SETTINGS_TEST_DIR");
}

TEST_F(SettingsTest, NumbersAreWrittenAsDecimalText)
{
    // Numbers and booleans are stored as Sz text, "30000" and "False", and loading turns them back
    // into values.
    WriteAppSetting(QStringLiteral("Timeout"), automation::Variant(int32_t(30000)));
    WriteAppSetting(QStringLiteral("WatermarkFontBold"), automation::Variant(false));
    EXPECT_EQ(stored("Timeout").text, "30000");
    EXPECT_EQ(stored("Timeout").type, registry::ValueType::Sz);
    EXPECT_EQ(stored("WatermarkFontBold").text, "False");
    Settings s;
    LoadSettingsInto(s);
    EXPECT_EQ(s.SnapTimeout, 30000);
    EXPECT_EQ(s.SlotTimeout, 30000);
    EXPECT_FALSE(s.WatermarkFontBold);
}

TEST_F(SettingsTest, DwordTypeWritesOnlyIntegers)
{
    // cRegistry is used directly on the store, with section, value name and type set as fields
    // before writing.
    cRegistry reg(*m_store);
    reg.SectionKey = QString::fromStdString(kKey);
    reg.ValueKey = QStringLiteral("Counter");
    reg.ValueType = REG_DWORD;
    reg.setValue(automation::Variant(int32_t(42)));
    EXPECT_EQ(stored("Counter").type, registry::ValueType::Dword);
    EXPECT_EQ(stored("Counter").number, 42u);
    // A text Variant is not written under REG_DWORD. The stored number stays 42, and lastWritten
    // still reports that earlier 42.
    reg.setValue(automation::Variant("43"));
    EXPECT_EQ(stored("Counter").number, 42u);
    EXPECT_EQ(reg.lastWritten().toInt32(), 42);
}

TEST_F(SettingsTest, ReadOfEachStoredType)
{
    store("Multi", registry::Value::multiSz({"a", "b"}));
    store("Raw", registry::Value::binary({7, 8}));
    store("Big", registry::Value::dwordBigEndian(0x01020304));
    cRegistry reg(*m_store);
    reg.SectionKey = QString::fromStdString(kKey);
    reg.ValueKey = QStringLiteral("Multi");
    // A multi-string reads as one string with a NUL after each item, hence the explicit length of
    // 4. Reading also sets ValueType to the stored type.
    EXPECT_EQ(reg.value().toString(), std::string("a\0b\0", 4));
    EXPECT_EQ(reg.ValueType, REG_MULTI_SZ);
    reg.ValueKey = QStringLiteral("Raw");
    EXPECT_EQ(reg.value().toBytes(), (std::vector<uint8_t> {7, 8}));
    EXPECT_EQ(reg.ValueType, REG_BINARY);
    // A big-endian DWORD reads back as the same number.
    reg.ValueKey = QStringLiteral("Big");
    EXPECT_EQ(reg.value().toInt32(), 0x01020304);
    reg.ValueKey = QStringLiteral("Absent");
    // For a missing value, value() returns Default.
    reg.Default = automation::Variant(int16_t(9));
    EXPECT_EQ(reg.value().toInt32(), 9);
}

// Each failing step of a write raises its own number: the key that cannot be made 26001, the
// value that cannot be stored -2147194455; both with the same description and source.
TEST_F(SettingsTest, FailedWriteRaisesTheNumberedError)
{
    // A store whose folder is a regular file can never make its key.
    const QString blocker = testenv::makeTempDir(QStringLiteral("blocked")) + QStringLiteral("/file");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    registry::Store broken((blocker + QStringLiteral("/registry")).toStdString());
    // A store whose key exists but whose file cannot grow (as on a full disk): only the value fails.
    storeText("WatermarkText", "x");
    // Writing one value first makes the key exist in the good store, so under the growth block
    // only the value write can fail.
    ASSERT_TRUE(m_store->keyExists(registry::Root::LocalMachine, kKey));

    const struct {
        const char* name;
        registry::Store* store;
        bool fileCannotGrow;
        int32_t number;
    } cases[] = {
        {"KeyCannotBeMade", &broken, false, kErrRegistryCreateKey},
        {"ValueCannotBeSet", m_store.get(), true, kErrRegistrySetValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case installs its own store as the global settings store before writing.
        setSettingsStore(c.store);
        std::optional<int32_t> number;
        QString description, source;
        {
            // Scoped to the write alone, so the limit is lifted before any later file write in
            // this test.
            FileGrowthBlock block(c.fileCannotGrow);
            try {
                WriteAppSetting(QStringLiteral("JpegQuality"), automation::Variant(int32_t(80)));
            } catch (const VbError& e) {
                number = e.number();
                description = e.description();
                source = e.source();
            }
        }
        ASSERT_TRUE(number.has_value()) << "no error";
        EXPECT_EQ(*number, c.number);
        EXPECT_EQ(description,
            QStringLiteral("Failed to set registry value Key: '-2147483646',Section: "
                           "'Software\\Quorrel\\TavrinePro\\Settings',Key: 'JpegQuality' to "
                           "value: '80'"));
        // Only the ending of the source is checked.
        EXPECT_TRUE(source.endsWith(QStringLiteral(".cRegistry"))) << source.toStdString();
    }
    // The value that failed was not stored.
    registry::Value v;
    // Neither failure left a JpegQuality value behind in the good store.
    EXPECT_EQ(m_store->getValue(registry::Root::LocalMachine, kKey, "JpegQuality", &v), registry::Status::NotFound);

    // Reading the broken store is no failure: every setting has its default.
    setSettingsStore(&broken);
    // Loading from a store that cannot even make its key raises nothing, and each setting keeps
    // its default, such as 80 here.
    Settings s;
    LoadSettingsInto(s);
    EXPECT_EQ(s.JpegQuality, 80);
}

} // namespace
