/*
 * Checks how USERS.BBS and USERSIDX.BBS are matched to one of two record sizes, 156 or 1014 bytes
 * a user. The size of the users file alone can suit both, so the number of 8-byte index records
 * decides: the files fit when the users file holds exactly that many whole records. The first test
 * tries this on chosen sizes and then on 1 to 5000 users; the second pins the full wording of the
 * line that reports a mismatch.
 */
#include "shared/night_files.h"

#include <gtest/gtest.h>

#include "platform/memory_file_system.h"
#include "shared/ra_user_files.h"

namespace kvot {
namespace {

TEST(NightFilesTest, TheIndexCountTellsTheVersionsApartWhereTheSizesCannot) {
  const struct {
    const char* name;
    std::uint64_t users_bytes;
    std::uint64_t index_records;
    bool fits_111;
    bool fits_200;
  } cases[] = {
      {"both empty: nothing to harm", 0, 0, true, true},
      {"one user of 1.11", 156, 1, true, false},
      {"one user of 2.0", 1014, 1, false, true},
      {"2028 bytes divide by both: 13 users of 1.11", 2028, 13, true, false},
      {"2028 bytes divide by both: 2 users of 2.0", 2028, 2, false, true},
      {"2.0 with an even count divides by 156", 1014 * 20, 20, false, true},
      {"1.11 with 13 users divides by 1014", 156 * 13, 13, true, false},
      {"a partial record at the end is no record", 156 * 3 + 7, 3, true, false},
      {"empty index beside users", 1014 * 2, 0, false, false},
      {"empty users beside an index", 0, 4, false, false},
      {"one user more than the index", 156 * 5, 4, false, false},
  };
  for (const auto& c : cases) {
    const UserFileSizes sizes{.users_bytes = c.users_bytes,
                              .index_bytes = c.index_records * UserIndexRecord::kSize};
    EXPECT_EQ(UserFilesFit(sizes, Ra111UserRecord::kSize), c.fits_111) << c.name;
    EXPECT_EQ(UserFilesFit(sizes, Ra200UserRecord::kSize), c.fits_200) << c.name;
  }
  // For every count above 0, the files of one version never fit the other.
  for (std::uint64_t users = 1; users <= 5000; ++users) {
    // 13 users of 156 bytes make 2028 bytes, which is also exactly 2 records of 1014, yet the
    // index lists 13, so the other size is still refused.
    const UserFileSizes of_111{.users_bytes = users * 156, .index_bytes = users * 8};
    const UserFileSizes of_200{.users_bytes = users * 1014, .index_bytes = users * 8};
    ASSERT_FALSE(UserFilesFit(of_111, Ra200UserRecord::kSize)) << users;
    ASSERT_FALSE(UserFilesFit(of_200, Ra111UserRecord::kSize)) << users;
  }
  // Two empty files fit either real record size, so the refusal here comes from the record size 0
  // alone.
  EXPECT_FALSE(UserFilesFit({}, 0));  // no BBS software: no record size
}

TEST(NightFilesTest, TheLineNamesTheSettingTheRecordSizeAndTheCounts) {
  MemoryFileSystem files;  // the paths map to themselves
  ConfigRecord config = ConfigRecord::NewConfiguration();
  config.Set(ConfigRecord::kUserFilesPath, "/srv/ra/");
  config.SetBbsSoftware(kRemoteAccess111);
  EXPECT_EQ(UserFilesMismatchLine(files, config, {.users_bytes = 1014 * 20, .index_bytes = 20 * 8}),
            "BBS Software is Remote Access 1.11, USERS.BBS records of 156 bytes, but "
            "/srv/ra/USERS.BBS holds 20280 bytes (130 records) and /srv/ra/USERSIDX.BBS 20 "
            "records; they are the files of Remote Access 2.0 (1014 bytes a record)");
  config.SetBbsSoftware(kRemoteAccess200);
  // 469 bytes are less than one record of 1014, so all of them are reported as over; at 156 bytes
  // they give 3 whole records, the index count, and the odd byte is ignored.
  EXPECT_EQ(
      UserFilesMismatchLine(files, config, {.users_bytes = 156 * 3 + 1, .index_bytes = 3 * 8}),
      "BBS Software is Remote Access 2.0, USERS.BBS records of 1014 bytes, but "
      "/srv/ra/USERS.BBS holds 469 bytes (0 records and 469 bytes over) and "
      "/srv/ra/USERSIDX.BBS 3 records; they are the files of Remote Access 1.11 (156 "
      "bytes a record)");
  // 1014 bytes are 1 record of 1014 or 6 whole ones of 156, and the index has 0, so neither size
  // fits and the line ends without naming another version.
  EXPECT_EQ(UserFilesMismatchLine(files, config, {.users_bytes = 1014, .index_bytes = 0}),
            "BBS Software is Remote Access 2.0, USERS.BBS records of 1014 bytes, but "
            "/srv/ra/USERS.BBS holds 1014 bytes (1 record) and /srv/ra/USERSIDX.BBS 0 records");
}

}  // namespace
}  // namespace kvot
