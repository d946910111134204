// zmifctl's command line on Windows: adapters are named as Npcap lists them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "args.h"

namespace zmifctl {
namespace {

// The doubled backslashes are C++ escapes; the name itself holds single ones.
const char kNpcapName[] = "\\Device\\NPF_{5A1E0001-0000-4000-8000-00000000000A}";

// Short and long spellings are mixed, and the expected vector shows that both fill one list in the
// order given. 260 characters is the longest name tried that must pass.
TEST(ZmifctlWindowsArgs, NpcapAdapterNamesAreTaken) {
  Options o;
  std::string error;
  const std::string longest(260, 'x');
  ASSERT_TRUE(ParseArguments({"scan", "-i", kNpcapName, "--interface", "\\Device\\NPF_Loopback",
                              "-i", longest},
                             &o, &error))
      << error;
  EXPECT_EQ((std::vector<std::string>{kNpcapName, "\\Device\\NPF_Loopback", longest}),
            o.interfaces);
}

// 261 characters is one past the length accepted above. Options and error are made anew for each
// name, so no message is left over from the name before.
TEST(ZmifctlWindowsArgs, NamesNoAdapterCanHaveAreRefused) {
  const std::vector<std::string> kBad = {"", std::string(261, 'x'), "\\Device\\NPF_{with blank}",
                                         "\\Device\\NPF_\x1b"};
  for (const std::string& name : kBad) {
    Options o;
    std::string error;
    EXPECT_FALSE(ParseArguments({"scan", "-i", name}, &o, &error)) << name;
    EXPECT_NE(std::string::npos, error.find("not an interface name")) << error;
  }
}

}  // namespace
}  // namespace zmifctl
