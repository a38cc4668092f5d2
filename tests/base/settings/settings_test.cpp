/*
 * Checks the in-memory settings store and the typed Settings entries that read and write through
 * it. The store keeps every value as text under a section and a name; integers are parsed only
 * when the whole text is a number that fits. The entries choose their own section and name, store
 * booleans as 0 or 1, take defaults that depend on the application from the caller, and name
 * numbered histories as prefix plus index. ReadTextReadOptions and ReadRunBudget normalise what is
 * stored, and the last test walks kAllSettings so no two entries share a stored value.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "base/settings/settingsstore.h"

namespace {

TEST(MemorySettingsStore, KeepsValuesAsTextLikeASettingsFile) {
    CMemorySettingsStore store;
    // Missing values return the caller's default.
    EXPECT_EQ(store.ReadInt("S", "n", 7), 7);
    EXPECT_EQ(store.ReadString("S", "t", "dflt"), "dflt");
    EXPECT_FALSE(store.HasValue("S", "n"));

    store.WriteInt("S", "n", -42);
    EXPECT_EQ(store.ReadInt("S", "n", 0), -42);
    // An integer written is read back as its decimal text, and a numeric text reads as an integer.
    EXPECT_EQ(store.ReadString("S", "n", ""), "-42");
    store.WriteString("S", "t", "12");
    EXPECT_EQ(store.ReadInt("S", "t", 0), 12);
    // A text that is not wholly a number is no number.
    for (const char* text : {"12x", "", " 1", "99999999999"}) {
        store.WriteString("S", "t", text);
        EXPECT_EQ(store.ReadInt("S", "t", 5), 5) << text;
    }
    // Sections and names are separate namespaces.
    EXPECT_FALSE(store.HasValue("s", "n"));
    EXPECT_FALSE(store.HasValue("S", "N"));
    store.DeleteValue("S", "n");
    // Deleting a value that was never stored is allowed and changes nothing.
    store.DeleteValue("S", "never there");
    EXPECT_FALSE(store.HasValue("S", "n"));
    EXPECT_EQ(store.ReadInt("S", "n", 3), 3);
}

TEST(Settings, BooleansAreStoredAsZeroOrOneAndAnyNonZeroReadsTrue) {
    CMemorySettingsStore store;
    // MinimizeToTray reads true when nothing is stored.
    EXPECT_TRUE(Settings::MinimizeToTray.Read(store));
    Settings::MinimizeToTray.Write(store, false);
    EXPECT_EQ(store.ReadString("Settings", "m_bMinimizeToTray", ""), "0");
    EXPECT_FALSE(Settings::MinimizeToTray.Read(store));
    Settings::Topmost.Write(store, true);
    EXPECT_EQ(store.ReadString("MainFrame", "Topmost", ""), "1");
    // A stored 5 reads as true, since any non-zero value is true.
    store.WriteInt("CBasedMainFrame", "m_bFullScreen", 5);
    EXPECT_TRUE(Settings::FullScreen.Read(store));
}

TEST(Settings, DefaultsThatDependOnTheApplicationComeFromTheCaller) {
    CMemorySettingsStore store;
    // With nothing stored, each read returns the default the caller passes. A stored false
    // overrides a caller default of true.
    EXPECT_EQ(Settings::BackupFolder.Read(store, "/prog/"), "/prog/");
    EXPECT_EQ(Settings::TraceLogFileName.Read(store, "/prog/Logs/log.txt"), "/prog/Logs/log.txt");
    EXPECT_TRUE(Settings::LogToDisk.Read(store, true));
    Settings::LogToDisk.Write(store, false);
    EXPECT_FALSE(Settings::LogToDisk.Read(store, true));
}

TEST(Settings, NumberedRunsAreNamedPrefixAndDecimalIndex) {
    CMemorySettingsStore store;
    // Name(i) is the prefix followed by i in decimal. RecentFiles starts at its first index, which
    // gives "File1".
    EXPECT_EQ(Settings::SourceFileHistory.Name(0), "m_cbSourceFilePath0");
    EXPECT_EQ(Settings::TargetFileHistory.Name(9), "m_cbTargetFilePath9");
    EXPECT_EQ(Settings::RecentFiles.Name(Settings::RecentFiles.first), "File1");
    Settings::SourceFileHistory.Write(store, 3, "/a.txt");
    EXPECT_EQ(store.ReadString("CVazeradavView", "m_cbSourceFilePath3", ""), "/a.txt");
    // An index that was never written reads as empty.
    EXPECT_EQ(Settings::SourceFileHistory.Read(store, 4), "");
    // The history and the current path share a prefix but are different values.
    EXPECT_EQ(Settings::SourceFilePath.Read(store), "<Please enter a source file path>");
}

TEST(Settings, TextReadOptionsRoundTripAndUnknownNamesReadAsTheDefaults) {
    CMemorySettingsStore store;
    TextReadOptions options = ReadTextReadOptions(store);
    // An empty encoding means automatic detection, and the fallback defaults to windows-1252.
    EXPECT_EQ(options.encoding, "");  // "Automatic"
    EXPECT_EQ(options.fallback, "windows-1252");

    WriteTextReadOptions(store, {"UTF-16LE", "windows-1251"});
    EXPECT_EQ(store.ReadString("Settings", "m_strTextEncoding", ""), "UTF-16LE");
    EXPECT_EQ(store.ReadString("Settings", "m_strLegacyCodePage", ""), "windows-1251");
    options = ReadTextReadOptions(store);
    EXPECT_EQ(options.encoding, "UTF-16LE");
    EXPECT_EQ(options.fallback, "windows-1251");

    struct Case {
        const char* encoding;  // as stored
        const char* fallback;
        const char* readEncoding;  // as read
        const char* readFallback;
    };
    const Case cases[] = {
        // Other names of an encoding read as ICU's own, which the engine compares against.
        {"utf8", "cp1251", "UTF-8", "windows-1251"},
        {"nonsense", "nonsense", "", "windows-1252"},
        // Detection ends in the code page only when nothing Unicode fits.
        {"", "UTF-8", "", "windows-1252"},
        {"", "", "", "windows-1252"},
    };
    // Aliases read back as canonical names, so "utf8" becomes "UTF-8" and "cp1251" becomes
    // "windows-1251". Unknown names read as the defaults, and a UTF-8 fallback reads as
    // windows-1252.
    for (const Case& c : cases) {
        Settings::TextEncodingName.Write(store, c.encoding);
        Settings::LegacyCodePage.Write(store, c.fallback);
        options = ReadTextReadOptions(store);
        EXPECT_EQ(options.encoding, c.readEncoding) << c.encoding;
        EXPECT_EQ(options.fallback, c.readFallback) << c.fallback;
    }
}

TEST(Settings, RunBudgetIsAutomaticInTheProgramsTempFolderUntilChosen) {
    CMemorySettingsStore store;
    // Zero bytes means automatic, and the temp folder defaults to the folder the caller passes.
    CRunBudget budget = ReadRunBudget(store, "/prog/Temp/");
    EXPECT_EQ(budget.memoryBytes, 0u);  // "Automatic"
    EXPECT_EQ(budget.tempFolder, "/prog/Temp/");

    Settings::RunMemoryMB.Write(store, 3000);
    Settings::TempFolder.Write(store, "/scratch/big");
    EXPECT_EQ(store.ReadString("Settings", "m_iRunMemoryMB", ""), "3000");
    EXPECT_EQ(store.ReadString("Settings", "m_strTempFolder", ""), "/scratch/big");
    budget = ReadRunBudget(store, "/prog/Temp/");
    // 3000 MB is more than 32 bits of bytes can count.
    EXPECT_EQ(budget.memoryBytes, uint64_t{3000} << 20);
    EXPECT_EQ(budget.Memory(), uint64_t{3000} << 20);
    EXPECT_EQ(budget.tempFolder, "/scratch/big");

    // What is no positive number of MB is automatic, and an emptied folder the program's.
    for (const char* stored : {"0", "-5", "lots", ""}) {
        store.WriteString("Settings", "m_iRunMemoryMB", stored);
        EXPECT_EQ(ReadRunBudget(store, "/prog/Temp/").memoryBytes, 0u) << stored;
    }
    Settings::TempFolder.Write(store, "");
    EXPECT_EQ(ReadRunBudget(store, "/prog/Temp/").tempFolder, "/prog/Temp/");
}

TEST(Settings, NoTwoSettingsShareAValue) {
    std::set<std::pair<std::string, std::string>> seen;
    for (const SettingInfo& info : kAllSettings) {
        std::vector<std::string> names;
        // A numbered setting takes ten names, prefix0 to prefix9, so each of them is checked. A
        // false second from insert means a clash, which is printed as section/name.
        if (info.kind == SettingKind::NumberedString) {
            for (int i = 0; i < 10; ++i) {
                names.push_back(std::string(info.name) + std::to_string(i));
            }
        } else {
            names.emplace_back(info.name);
        }
        for (const std::string& name : names) {
            EXPECT_TRUE(seen.insert({std::string(info.section), name}).second)
                << info.section << "/" << name;
        }
    }
}

}  // namespace
