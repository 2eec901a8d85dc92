// The command line's jobs as a script reads them: the module list, line by line.
#include <gtest/gtest.h>

#include <string>

#include "modules/fixture.hpp"
#include "morvi/app/main/cli.hpp"
#include "morvi/testkit/digests.hpp"

namespace {

using ListModulesJob = modules_test::ModulesHome;

TEST_F(ListModulesJob, EachModuleOnALineWhoseAuthorPartStaysWhenTheAuthorIsEmpty) {
    // The data folder counts only with the digests that describe the test game.
    if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
    Module plain = module_named("PLAIN", 0x3700);
    plain.meta.author.clear();
    plain.meta.version.clear();
    const std::string plain_id = install(plain);
    const std::string full_id = install(module_named("FULL", 0x3701));
    const std::string code_id = install(module_named("CODE", 0x0900));  // $0900 is game code

    main::CommandLine line{main::command::ListModules{}, {}};
    line.options.data_dir = data;
    testing::internal::CaptureStdout();
    const int status = main::run_command(line);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "ROM modules in " + folder.string() + ":\n" +                            //
                       "  " + code_id + "  CODE  V1.0  by AUTHOR  (changes game code)\n" +  //
                       "  " + full_id + "  FULL  V1.0  by AUTHOR\n" +                       //
                       "  " + plain_id + "  PLAIN  by \n");
}

}  // namespace
