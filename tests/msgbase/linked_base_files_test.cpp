// No file of a Hudson base or a JAM area is opened or created through a symbolic link at its
// own name: such a base is refused before anything is touched, and the error's text names the
// link.  A directory reached through a link is followed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "memory_tree.h"
#include "message_formats.h"
#include "msgbase/message_base.h"
#include "test_support.h"

namespace kvot::msg {
namespace {

using kvot::testing::kFidoFormat;
using kvot::testing::kHudsonFormat;
using kvot::testing::kJamFormat;

using testing::MemoryTree;

// Builds a base object whose files will lie in `directory`, without opening or creating any. The
// one directory is passed in the form each format wants: with a closing slash for Hudson and Fido,
// and as the stem "/area" for JAM, which is why the JAM names below start with "area".
std::unique_ptr<MessageBase> BaseIn(Env& env, std::uint8_t format, const std::string& directory) {
  std::unique_ptr<MessageBase> base = CreateMessageBase(env, format);
  base->SetBasePath(
      MessageBasePath(format, 7, directory + "/", directory + "/area", directory + "/"));
  return base;
}

TEST(LinkedBaseFilesTest, ABaseWithALinkAtAFilesNameIsRefusedAndLeftAlone) {
  const struct {
    std::uint8_t format;
    std::vector<std::string> names;
  } formats[] = {
      {kHudsonFormat, {"MSGINFO.BBS", "MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGTXT.BBS"}},
      {kJamFormat, {"area.jhr", "area.jdt", "area.jdx", "area.jlr"}},
  };
  for (const auto& f : formats) {
    for (const std::string& name : f.names) {
      // Each name gets a fresh tree for both kinds of link, 18 in all for the nine names. A link
      // to a file would show an open that went through it, a dangling one a create.
      for (const bool dangling : {false, true}) {
        SCOPED_TRACE(name + (dangling ? " dangling" : " to a file"));
        MemoryTree dir;
        dir.memory().MakeDirectory(dir.File("base"), 0755);
        const std::string target = dir.File(dangling ? "missing" : "elsewhere");
        if (!dangling) dir.WriteBytes(target, {'k', 'e', 'y'});
        dir.memory().MakeSymbolicLink(target, dir.File("base/" + name));

        const std::unique_ptr<MessageBase> base = BaseIn(dir.env(), f.format, dir.File("base"));
        // The four calls share one object, so a refusal must not wear off after the first.
        EXPECT_EQ(base->RefusedBase(), kLinkedBaseFile);
        EXPECT_EQ(base->OpenToPost(), kLinkedBaseFile);
        EXPECT_EQ(base->CreateBase(0, 0), kLinkedBaseFile);
        EXPECT_EQ(base->OpenBase(), kLinkedBaseFile);
        // The link is the sole entry, so the base's other files, whose names were free, were not
        // made either.
        EXPECT_EQ(dir.NamesIn(dir.File("base")), std::vector<std::string>{name}) << "nothing made";
        if (dangling) {
          NameFacts facts;
          EXPECT_NE(dir.memory().Facts(target, /*follow_links=*/false, &facts), 0);
        } else {
          EXPECT_EQ(dir.ReadBytes(target), (std::vector<std::uint8_t>{'k', 'e', 'y'}));
        }
        // A new object, on which no call has failed, must still find the link and name it.
        EXPECT_EQ(BaseIn(dir.env(), f.format, dir.File("base"))->ErrorText(kLinkedBaseFile),
                  dir.File("base/" + name) + " is a symbolic link, which is not followed");
      }
    }
  }
}

TEST(LinkedBaseFilesTest, ADirectoryReachedThroughALinkIsFollowed) {
  for (const std::uint8_t format : {kHudsonFormat, kJamFormat, kFidoFormat}) {
    SCOPED_TRACE(kvot::testing::FormatName(format));
    MemoryTree dir;
    dir.memory().MakeDirectory(dir.File("elsewhere"), 0755);
    dir.memory().MakeSymbolicLink(dir.File("elsewhere"), dir.File("base"));
    const std::unique_ptr<MessageBase> base = BaseIn(dir.env(), format, dir.File("base"));
    // The link is now a parent of the files' names, not one of them.
    EXPECT_EQ(base->RefusedBase(), 0);
    ASSERT_EQ(base->OpenToPost(), 0);
    base->BeginMessage();
    base->SetSubject("Through the link");
    base->PutLine("text");
    EXPECT_EQ(base->SaveMessage(), 0);
    base->CloseBase();
    // Looks in the real directory, not through the link. Fido makes no file until a message is
    // saved, so the save above is needed for this to hold.
    EXPECT_FALSE(dir.NamesIn(dir.File("elsewhere")).empty());
  }
}

}  // namespace
}  // namespace kvot::msg
