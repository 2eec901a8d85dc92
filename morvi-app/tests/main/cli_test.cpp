// The command line: the Windows splitter, the option table with its failures, the stage values
// and the choice of the job.
#include "morvi/app/main/cli.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "morvi/app/firstrun.hpp"
#include "morvi/base/fileio.hpp"

namespace {

using Args = std::vector<std::string>;

// Parses arguments that must succeed; on failure it records the error and returns an empty
// CommandLine, so the comparison that follows fails instead of the test reading a missing value.
main::CommandLine parsed(const Args& args) {
    auto line = main::parse_arguments(args);
    EXPECT_TRUE(line) << line.error();
    return line ? *line : main::CommandLine{};
}

// The opposite check: it returns the parser's message, or an empty string when parsing wrongly
// succeeded, which no expected message matches.
std::string usage_error(const Args& args) {
    const auto line = main::parse_arguments(args);
    EXPECT_FALSE(line);
    return line ? std::string() : line.error();
}

}  // namespace

TEST(SplitCommandLine, QuotesBackslashesAndSeparators) {
    struct Case {
        const char* line;
        Args args;
    };
    // The Windows rules seen in the cases: runs of spaces and tabs separate, 2n backslashes before
    // a quote give n backslashes and the quote toggles quoting, 2n+1 give n and a literal quote,
    // and backslashes not before a quote stay as they are.
    const Case cases[] = {
        {"", {}},
        {"prog", {"prog"}},
        // The program name: quotes toggle, backslashes are plain.
        {"\"C:\\Program Files\\m.exe\" a", {"C:\\Program Files\\m.exe", "a"}},
        {"C:\\a\\\"b c\" x", {"C:\\a\\b c", "x"}},
        {"prog  a \t b  ", {"prog", "a", "b"}},
        {"prog \"my disk.d64\"", {"prog", "my disk.d64"}},
        // Four backslashes before a quote: two backslashes, and the quote starts quoting.
        {"prog a\\\\\\\\\"b c\"", {"prog", "a\\\\b c"}},
        // Three: one backslash and a literal quote.
        {"prog a\\\\\\\"b c", {"prog", "a\\\"b", "c"}},
        {"prog a\\\\b", {"prog", "a\\\\b"}},
        {"prog \"a\"\"b\"", {"prog", "a\"b"}},
        {"prog \"\" x", {"prog", "", "x"}},
        {"prog \"\"", {"prog", ""}},
        {"prog \"unclosed arg", {"prog", "unclosed arg"}},
    };
    // Inside quotes a doubled quote gives one literal quote, an empty pair gives an empty argument
    // even at the end of the line, and an unclosed quote runs to the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(main::split_command_line(c.line), c.args);
    }
}

TEST(ParseStageOption, OneToThirtyThree) {
    struct Case {
        std::optional<std::string_view> text;
        std::optional<std::uint32_t> stage;
    };
    // A leading plus and leading zeros are taken, but a leading space, a trailing letter, values
    // outside 1 to 33 and a number too large for its type are refused with the same message.
    const Case cases[] = {
        {"7", 7},  {"+7", 7},  {"07", 7},           {"33", 33},         {"1", 1},
        {"0", {}}, {"34", {}}, {"-5", {}},          {"5x", {}},         {"", {}},
        {"+", {}}, {" 5", {}}, {"99999999999", {}}, {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.value_or("(none)")));
        const auto r = main::parse_stage_option(c.text);
        if (c.stage) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(*r, *c.stage);
        } else {
            ASSERT_FALSE(r);
            // A missing value prints as empty quotes in the message.
            EXPECT_EQ(r.error(), "--stage needs a number from 1 to 33, not '" +
                                     std::string(c.text.value_or("")) + "'");
        }
    }
}

TEST(ParseArguments, NoArgumentsRunWithDefaults) {
    // An empty list picks the Run job with every option at its default.
    EXPECT_EQ(parsed({}), (main::CommandLine{main::command::Run{}, {}}));
}

TEST(ParseArguments, RunOptionsAndFiles) {
    // -odd becomes --module's value because a value option takes the next argument; -psn_0_123
    // leaves no trace in the expected options, and the two files are sorted by extension into
    // disk_image and module_file.
    const auto line = parsed({"--data", "/d", "--stage=12", "--module", "-odd", "--debug",
                              "--no-update-check", "GAME.D64", "x.mrom", "-psn_0_123"});
    main::RunOptions expected;
    expected.data_dir = "/d";
    expected.stage = 12;
    expected.module = "-odd";
    expected.debug = true;
    expected.no_update_check = true;
    expected.disk_image = "GAME.D64";
    expected.module_file = "x.mrom";
    EXPECT_EQ(line, (main::CommandLine{main::command::Run{}, expected}));
    // A repeated --stage is accepted and the later value kept; both spellings are 7 here.
    EXPECT_EQ(parsed({"--stage", "+7", "--stage", "07"}).options.stage, 7u);
    // A path is judged by its extension, here upper case and followed by a slash, not by the dots
    // in its folders.
    EXPECT_EQ(parsed({"dir/.hidden/a.G64/"}).options.disk_image, "dir/.hidden/a.G64/");
}

TEST(ParseArguments, JobsInTheirOrder) {
    using namespace main::command;
    struct Case {
        Args args;
        main::Command command;
    };
    main::MakeModuleArgs make;
    make.input = "in.d64";
    make.version = "1.2";
    make.output = "out.mrom";
    make.name = "X";
    // The job is chosen by a fixed rank, not by argument order: help, version and update check
    // come first and win over an unknown argument after them, then make-module, add-module,
    // list-modules and import; only the command is compared here.
    const Case cases[] = {
        {{"--help", "--bogus"}, ShowHelp{}},
        {{"-h"}, ShowHelp{}},
        {{"--version"}, ShowVersion{}},
        {{"-V", "--bogus"}, ShowVersion{}},
        {{"--check-update", "--bogus"}, CheckUpdate{}},
        {{"--make-module", "in.d64", "--version", "1.2", "-o", "out.mrom", "--name", "X"},
         MakeModule{make}},
        {{"--list-modules", "--add-module", "m.mrom"}, AddModule{"m.mrom"}},
        {{"--list-modules", "--import", "x.g64"}, ListModules{}},
        {{"--import", "x.g64", "--stage", "5", "a.d64"}, Import{"x.g64"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(parsed(c.args).command, c.command);
    }
    // A value option takes the next argument whatever it looks like.
    const auto named = parsed({"--make-module", "in", "-o", "o", "--name", "--author"});
    EXPECT_EQ(std::get<MakeModule>(named.command).args.name, "--author");
}

TEST(ParseArguments, UsageErrors) {
    struct Case {
        Args args;
        std::string message;
    };
    // --bogus before --help is reported, so arguments are checked in order up to the flag that
    // picks a job; a name of only spaces, including U+3000, counts as missing, and a second disk
    // image is named as the unknown argument.
    const Case cases[] = {
        {{"--bogus", "--help"}, "unknown argument '--bogus'"},
        {{"--name", "X", "--version", "1.2"},
         "-o, --name, --author, --version, --description and --title belong to --make-module"},
        {{"--make-module", "in", "--name", "X"}, "--make-module needs -o OUT.mrom and --name NAME"},
        {{"--make-module", "in", "-o", "o", "--name", " \u3000"},
         "--make-module needs -o OUT.mrom and --name NAME"},
        {{"--import"}, "--import needs the path of a .g64 or .d64 file"},
        {{"--data", ""}, "--data needs a folder"},
        {{"--output"}, "--output needs a value"},
        {{"-o"}, "-o needs a value"},
        {{"--make-module", "in", "--version"}, "--version needs a value"},
        {{"--stage"}, "--stage needs a number from 1 to 33, not ''"},
        {{"--stage", "34"}, "--stage needs a number from 1 to 33, not '34'"},
        {{".d64"}, "unknown argument '.d64'"},
        {{"a.d64", "b.g64"}, "unknown argument 'b.g64'"},
        {{"x.txt"}, "unknown argument 'x.txt'"},
        {{".."}, "unknown argument '..'"},
        {{""}, "unknown argument ''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(usage_error(c.args), c.message);
    }
    // One disk image and one module file may be given together.
    const auto both = parsed({"a.d64", "b.mrom"}).options;
    EXPECT_EQ(both.disk_image, "a.d64");
    EXPECT_EQ(both.module_file, "b.mrom");
}

TEST(ArgumentsFrom, InvalidUtf8IsNamed) {
    const char* good[] = {"morvi-app", "--data", "/d/Spiele \u00e4"};
    // The program name at index 0 is left out of the result.
    EXPECT_EQ(*main::arguments_from(3, good), (Args{"--data", "/d/Spiele \u00e4"}));
    const char* bad[] = {"morvi-app", "--data", "/d/Spiele \xe4"};
    const auto r = main::arguments_from(3, bad);
    ASSERT_FALSE(r);
    // The argument is numbered by its argv index and shown with the bad byte replaced by U+FFFD.
    EXPECT_EQ(r.error(), "argument 2 is not valid UTF-8: '/d/Spiele \uFFFD'");
}

TEST(UsageText, MatchesTheGoldenFileAndHasNoFinalNewline) {
    const std::string_view text = main::usage_text;
    // 37 line breaks and none at the end: the text has 38 lines, and --help adds the final newline
    // the golden file holds.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 37);
    EXPECT_NE(text.back(), '\n');
    // --help prints the text and a newline: the golden file.
    const auto golden = morvi::read_file(std::string(MORVI_APP_GOLDEN_DIR) + "/usage.txt");
    ASSERT_TRUE(golden) << golden.error();
    EXPECT_EQ(std::string(golden->begin(), golden->end()), std::string(text) + "\n");
    EXPECT_EQ(main::version_line(), "morvi-app 0.6.1 (build 0.6.1-5914057a)");
}

TEST(DiskProblemLine, DetailOnlyWhenThereIsOne) {
    // The title and hint are joined by one space, and a detail follows after another space only
    // when one is given.
    EXPECT_EQ(main::disk_problem_line(DiskProblem("T.", "H.")), "T. H.");
    EXPECT_EQ(main::disk_problem_line(DiskProblem("T.", "H.", "(d)")), "T. H. (d)");
}
