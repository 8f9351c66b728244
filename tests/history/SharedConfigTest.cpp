// korvel.conf: its lines, the user's file over the system's, and the
// connection strings that carry a password.
#include "history/SharedConfig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace korvel::history {
namespace {

TEST(SharedConfig, LinesAreKeysAndValuesCommentsAndProblems) {
    const struct {
        const char* text;
        std::optional<std::string> shared;
        std::optional<std::string> bench;
        std::vector<int> problemLines;
    } cases[] = {
        {"", std::nullopt, std::nullopt, {}},
        {"# nothing but a comment\n\n   \n", std::nullopt, std::nullopt, {}},
        {"shared_history = postgresql://db.example.org/korvel?sslmode=require\n",
         "postgresql://db.example.org/korvel?sslmode=require",
         std::nullopt,
         {}},
        // Spaces around both sides go; inside a value they stay; '#' inside a value too.
        {"  bench =  Packing bench #2  \r\n", std::nullopt, "Packing bench #2", {}},
        {"Shared_History=host=db dbname=korvel\nBENCH=b", "host=db dbname=korvel", "b", {}},
        // The last line of a key wins; an empty value turns the server off.
        {"shared_history = host=a\nshared_history =\n", "", std::nullopt, {}},
        {"colour = blue\nno equals sign here\nbench = x\n", std::nullopt, "x", {1, 2}},
        // A password is used, and warned about: the file is no place for it.
        {"bench = x\nshared_history = host=db password=pw\n", "host=db password=pw", "x", {2}},
    };
    for (const auto& c : cases) {
        const ParsedConfig parsed = ParseConfigText(c.text, "k.conf");
        EXPECT_EQ(parsed.config.sharedHistory, c.shared) << c.text;
        EXPECT_EQ(parsed.config.bench, c.bench) << c.text;
        std::vector<int> lines;
        for (const ConfigProblem& problem : parsed.problems) {
            lines.push_back(problem.line);
            EXPECT_EQ(problem.file, "k.conf");
        }
        EXPECT_EQ(lines, c.problemLines) << c.text;
    }
}

TEST(SharedConfig, TheUsersFileOverridesTheSystemsKeyByKey) {
    const auto folder =
        std::filesystem::temp_directory_path() /
        ("korvel-config-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "system.conf") << "shared_history = host=central\nbench = from-it\n";
    std::ofstream(folder / "user.conf") << "bench = mine\n";
    const ParsedConfig merged =
        LoadConfig({(folder / "system.conf").string(), (folder / "missing.conf").string(),
                    (folder / "user.conf").string()});
    EXPECT_EQ(merged.config.sharedHistory, "host=central");
    EXPECT_EQ(merged.config.bench, "mine");
    EXPECT_TRUE(merged.problems.empty());
    std::filesystem::remove_all(folder);
}

// The command line's server over the files'; the bench's name over the host's.
TEST(SharedConfig, TheTargetComesFromTheCommandLineOrTheFiles) {
    SharedConfig config;
    EXPECT_FALSE(SharedTargetOf(config, "", "host-1"));
    const auto given = SharedTargetOf(config, "service=korvel", "host-1");
    ASSERT_TRUE(given);
    EXPECT_EQ(given->conninfo, "service=korvel");
    EXPECT_EQ(given->benchName, "host-1");
    config.sharedHistory = "host=central";
    config.bench = "Packing 2";
    EXPECT_EQ(SharedTargetOf(config, "", "host-1")->conninfo, "host=central");
    EXPECT_EQ(SharedTargetOf(config, "host=other", "host-1")->conninfo, "host=other");
    EXPECT_EQ(SharedTargetOf(config, "", "host-1")->benchName, "Packing 2");
    config.sharedHistory = ""; // the user's file turned the system's server off
    EXPECT_FALSE(SharedTargetOf(config, "", "host-1"));
}

TEST(SharedConfig, PasswordsInConnectionStringsAreFound) {
    const struct {
        const char* conninfo;
        bool password;
    } cases[] = {
        {"postgresql://db.example.org/korvel", false},
        {"postgresql://bench1@db.example.org:5432/korvel?sslmode=require", false},
        {"postgresql://bench1:secret@db.example.org/korvel", true},
        {"postgres://bench1:@db/korvel", true},
        {"postgresql://db/korvel?user=bench1&password=secret", true},
        {"postgresql://db/korvel?%70assword=secret", true},
        {"postgresql://db/korvel?PASS%57ORD=secret", true},
        {"postgresql://db/korvel?passfile=/etc/korvel/pgpass", false},
        {"host=db dbname=korvel user=bench1 passfile=/home/a/.pgpass", false},
        {"host=db password=secret", true},
        {"host=db PASSWORD = 'a b'", true},
        {"service=korvel", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConninfoHasPassword(c.conninfo), c.password) << c.conninfo;
    }
}

} // namespace
} // namespace korvel::history
