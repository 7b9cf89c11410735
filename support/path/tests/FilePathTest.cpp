/*
 * Pins down the behaviour of FilePath and the file-name cleaner with literal inputs and expected
 * results. The lexical operations run through tables whose loops label a failing row, and their
 * results are compared as bytes. The disk operations work in a temporary folder that each test
 * makes for itself, and are checked through plain reads, POSIX calls and Boost.Filesystem as well
 * as through FilePath's own queries. Steps within a disk test build on each other, since later
 * checks expect the files that earlier ones created, changed or removed, so their order matters.
 */
#include "support/path/FilePath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "support/text/TextConversions.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = boost::filesystem;

// Gives the stored bytes, so tests see differences that Compare ignores: "/a//b" and "/a/b" are
// different texts here but compare as equal paths.
std::string Text(const FilePath& path) { return path.ToUtf8(); }

// Reduces paths to sorted file names, because a folder listing comes in whatever order the system
// gives. The folder part is lost, so a test that cares about full paths must check them
// separately.
std::vector<std::string> Names(const std::vector<FilePath>& paths) {
  std::vector<std::string> names;
  for (const FilePath& path : paths) names.push_back(path.GetFileName());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FilePath, ConstructionKeepsSlashesAndBackslashes) {
  EXPECT_EQ(Text(FilePath("/data/sub")), "/data/sub");
  EXPECT_EQ(Text(FilePath(L"/data/sub")), "/data/sub");
  EXPECT_EQ(Text(FilePath("a\\b")), "a\\b") << "'\\' is an ordinary character";
  EXPECT_EQ(FilePath("a\\b").GetFileName(), "a\\b");
  EXPECT_TRUE(FilePath(static_cast<const char*>(nullptr)).IsEmpty());
  EXPECT_TRUE(FilePath(static_cast<const wchar_t*>(nullptr)).IsEmpty());
  // The explicit length of 4 carries the NUL and the 'b' into the string; without it the literal
  // would already end at the NUL and the cut made by FilePath would go untested.
  EXPECT_EQ(Text(FilePath(std::wstring(L"/a\0b", 4))), "/a");
  EXPECT_EQ(Text(FilePath(std::string("/a\0b", 4))), "/a");
  // Covers both a two-byte and a four-byte UTF-8 sequence: U+00E9 becomes C3 A9 and U+1F600
  // becomes F0 9F 98 80.
  EXPECT_EQ(Text(FilePath(L"/caf\u00e9/\U0001F600")), "/caf\xC3\xA9/\xF0\x9F\x98\x80");
  EXPECT_EQ(FilePath("/caf\xC3\xA9").ToWString(), L"/caf\u00e9");
  // The surrogate is built by a cast because C++ does not accept one as a universal character name
  // in a literal.
  EXPECT_TRUE(FilePath(std::wstring(1, static_cast<wchar_t>(0xD800))).IsEmpty())
      << "a lone surrogate cannot be converted";

  FilePath copy("/x");
  FilePath other = copy;
  other.Append("y");
  EXPECT_EQ(Text(copy), "/x") << "copies are deep";
  copy.Clear();
  EXPECT_TRUE(copy.IsEmpty());
}

TEST(FilePath, AppendAndConcatenateTable) {
  // Each row gives the result with a separator rule (appended) and without one (concatenated).
  // Appending only decides whether to add a '/'; it never removes one, so "/a/" with "/b" keeps
  // both slashes. An absolute part does not replace the path: "/a" with "/abs/path" gives
  // "/a/abs/path". ".." stays as text, since nothing is normalised here.
  const struct {
    std::string path, part, appended, concatenated;
  } cases[] = {
      {"/data/sub", "x/y", "/data/sub/x/y", "/data/subx/y"},
      {"/", "b", "/b", "/b"},
      {"/a", "/b", "/a/b", "/a/b"},
      {"/a/", "b", "/a/b", "/a/b"},
      {"/a/", "/b", "/a//b", "/a//b"},
      {"", "b", "b", "b"},
      {"a", "", "a", "a"},
      {"a", "b\\c", "a/b\\c", "ab\\c"},
      {"/a", "/abs/path", "/a/abs/path", "/a/abs/path"},
      {"rel", "../up", "rel/../up", "rel../up"},
      {"/a", ".ini", "/a/.ini", "/a.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " | " + c.part);
    FilePath narrow(c.path);
    EXPECT_TRUE(narrow.Append(c.part));
    EXPECT_EQ(Text(narrow), c.appended);

    FilePath wide(c.path);
    // The wide form must give the same bytes as the narrow one, so the part makes a round trip
    // through the UTF-8 codec.
    EXPECT_TRUE(wide.Append(Utf8ToWide(c.part)));
    EXPECT_EQ(Text(wide), c.appended);

    const FilePath left(c.path);
    // In the row with an empty part the result is still the left path, although Append with an
    // empty FilePath answers false.
    EXPECT_EQ(Text(left / FilePath(c.part)), c.appended);
    EXPECT_EQ(Text(left + c.part), c.concatenated);
    EXPECT_EQ(Text(left), c.path) << "operators leave the left operand unchanged";

    FilePath concatenated(c.path);
    concatenated.Concat(c.part.c_str());
    EXPECT_EQ(Text(concatenated), c.concatenated);
  }

  FilePath path("/a");
  EXPECT_FALSE(path.Append(FilePath())) << "an empty FilePath part answers false";
  // The casts pick the overload; a bare nullptr would fit the narrow and the wide pointer form
  // equally well and not compile.
  EXPECT_TRUE(path.Append(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(path.Append(static_cast<const wchar_t*>(nullptr)));
  EXPECT_EQ(Text(path), "/a");
  path /= FilePath("b");
  EXPECT_EQ(Text(path), "/a/b");
  // Mixes part types in one call. The empty string in third place adds no separator and does not
  // stop the parts behind it, so "/a/b" grows by "c", "d" and "e.txt".
  path.AppendParts(FilePath("c"), L"d", std::string(), std::string("e.txt"));
  EXPECT_EQ(Text(path), "/a/b/c/d/e.txt");
  EXPECT_EQ(Text(FilePath("/a") + L"/b.txt"), "/a/b.txt");
}

TEST(FilePath, DerivedValuesTable) {
  // The expected pieces per path. A trailing slash means an empty last element, so "a/b/" has the
  // parent "a/b" and no file name. A doubled slash goes with the element: "/a//b" has the parent
  // "/a". Only the last dot counts, so "archive.tar.gz" splits into "archive.tar" and ".gz", while
  // a lone trailing dot is itself the extension. Dots in a folder name, as in "/x.d/name", play no
  // part.
  const struct {
    std::string path, parent, fileName, stem, extension, first;
  } cases[] = {
      {"/a/b/c.txt", "/a/b", "c.txt", "c", ".txt", "/"},
      {"/a", "/", "a", "a", "", "/"},
      {"/", "", "", "", "", "/"},
      {"a", "", "a", "a", "", "a"},
      {"a/b", "a", "b", "b", "", "a"},
      {"a/b/", "a/b", "", "", "", "a"},
      {"/a//b", "/a", "b", "b", "", "/"},
      {"/home/u/.profile", "/home/u", ".profile", ".profile", "", "/"},
      {"/x/archive.tar.gz", "/x", "archive.tar.gz", "archive.tar", ".gz", "/"},
      {"/x.d/name", "/x.d", "name", "name", "", "/"},
      {"/x/..", "/x", "..", "..", "", "/"},
      {"/x/file.", "/x", "file.", "file", ".", "/"},
      {"", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const FilePath path(c.path);
    EXPECT_EQ(Text(path.GetParent()), c.parent);
    EXPECT_EQ(path.GetParentUtf8(), c.parent);
    EXPECT_EQ(path.GetFileName(), c.fileName);
    EXPECT_EQ(path.GetStem(), c.stem);
    EXPECT_EQ(Text(path.GetExtension()), c.extension);
    EXPECT_EQ(Text(path.GetFirstComponent()), c.first);
    FilePath stripped(c.path);
    // Stripping succeeds exactly when the row has a parent: "/a" becomes "/", while "a" and "/"
    // answer false and keep their text.
    EXPECT_EQ(stripped.StripFileName(), !c.parent.empty());
    EXPECT_EQ(Text(stripped), c.parent.empty() ? c.path : c.parent);
  }
  EXPECT_EQ(FilePath("/d/caf\xC3\xA9.ini").GetFileNameW(), L"caf\u00e9.ini");
  EXPECT_EQ(FilePath("/d/caf\xC3\xA9.ini").GetStemW(), L"caf\u00e9");
  EXPECT_EQ(FilePath("/d/e/f").GetParentW(), L"/d/e");
}

TEST(FilePath, Extensions) {
  const FilePath settings("/x/settings.INI");
  EXPECT_TRUE(settings.HasExtension(std::string("ini")));
  EXPECT_TRUE(settings.HasExtension(std::string(".ini")));
  EXPECT_TRUE(settings.HasExtension(std::wstring(L".Ini")));
  // HasExtension compares the whole extension, so "in" fails here, while ExtensionContains finds
  // it inside ".INI" whatever the case.
  EXPECT_FALSE(settings.HasExtension(std::string("in")));
  EXPECT_TRUE(settings.ExtensionContains("in"));
  EXPECT_TRUE(settings.ExtensionContains(""));
  // Empty text is contained in an extension that exists, but a path without an extension still
  // answers false.
  EXPECT_FALSE(FilePath("/x/settings").ExtensionContains(""));
  EXPECT_FALSE(FilePath().HasExtension(std::string("ini")));
  EXPECT_TRUE(settings.HasAnyExtension({"nc", "ini"}));
  EXPECT_FALSE(settings.HasAnyExtension({"nc", "tap"}));
  EXPECT_FALSE(settings.HasAnyExtension({}));

  FilePath path("/x/job.nc");
  EXPECT_TRUE(path.ReplaceExtension(std::string("gcode")));
  EXPECT_EQ(Text(path), "/x/job.gcode");
  EXPECT_TRUE(path.ReplaceExtension(std::wstring(L".tap")));
  EXPECT_EQ(Text(path), "/x/job.tap");
  EXPECT_FALSE(path.ReplaceExtension(std::string()));
  EXPECT_EQ(Text(path), "/x/job.tap");
  FilePath bare("/x/.profile");
  // The leading dot of ".profile" starts no extension, so there is nothing to replace and the new
  // one is added behind the whole name.
  EXPECT_TRUE(bare.ReplaceExtension(std::string("bak")));
  EXPECT_EQ(Text(bare), "/x/.profile.bak");
  FilePath empty;
  EXPECT_FALSE(empty.ReplaceExtension(std::string("ini")));
}

TEST(FilePath, ToAbsoluteAndRelativeTo) {
  // Read at run time, because rows with a relative or empty base depend on the folder the test was
  // started in.
  const std::string current = fs::current_path().string();
  // "b/./c/../d" against "/a" first becomes "/a/b/./c/../d"; the "." goes and "c" goes with its
  // "..", leaving "/a/b/d". Surplus ".." elements stop at the root, an absolute path ignores the
  // base, and a trailing slash disappears.
  const struct {
    std::string path, base, absolute;
  } absolutes[] = {
      {"b/./c/../d", "/a", "/a/b/d"},
      {"/x/y/../z/", "/ignored", "/x/z"},
      {"../..", "/a/b/c", "/a"},
      {"../../../..", "/a", "/"},
      {"f", "", current + "/f"},
      {"f", "rel", current + "/rel/f"},
  };
  for (const auto& c : absolutes) {
    FilePath path(c.path);
    path.ToAbsolute(FilePath(c.base));
    EXPECT_EQ(Text(path), c.absolute) << c.path << " against " << c.base;
  }
  // An empty path must stay empty and not turn into the base itself.
  FilePath empty;
  empty.ToAbsolute(FilePath("/a"));
  EXPECT_TRUE(empty.IsEmpty());

  // The shared leading elements drop out, each remaining base element becomes "..", and the rest
  // of the path follows: "/a/b/c.txt" from "/a/d" shares "/a", so "d" gives ".." and the result is
  // "../b/c.txt". Normalising comes first, which is why "/a/x/../b/c" from "/a/b/./" is just "c".
  const struct {
    std::string path, base, relative;
  } relatives[] = {
      {"/a/b/c.txt", "/a/d", "../b/c.txt"},
      {"/a/b", "/a/b", ""},
      {"/a/b/", "/a/./b", ""},
      {"/a/x/../b/c", "/a/b/./", "c"},
      {"/a", "/a/b/c", "../.."},
      {"/p/q", "/r/s", "../../p/q"},
      {"/a/b", "/", "a/b"},
      {current + "/in/here", "", "in/here"},
      {"rel/file", current + "/rel", "file"},
  };
  for (const auto& c : relatives) {
    FilePath path(c.path);
    path.RelativeTo(FilePath(c.base));
    EXPECT_EQ(Text(path), c.relative) << c.path << " against " << c.base;
  }
}

TEST(FilePath, StatusQueries) {
  TemporaryFolder temp;
  const FilePath folder(temp.Native());
  const FilePath file(temp.WriteFile("f.txt", "12345").string());
  const FilePath missing = folder / FilePath("missing");

  EXPECT_TRUE(folder.Exists());
  EXPECT_EQ(folder.GetKind(), FilePath::kDirectory);
  EXPECT_EQ(file.GetKind(), FilePath::kRegularFile);
  // A missing path and a device both give kOther, so the kind alone does not tell whether
  // something is there; Exists does.
  EXPECT_EQ(missing.GetKind(), FilePath::kOther);
  EXPECT_EQ(FilePath("/dev/null").GetKind(), FilePath::kOther);
  EXPECT_FALSE(missing.Exists());
  EXPECT_FALSE(FilePath().Exists());

  EXPECT_EQ(file.GetFileSize(), 5u);
  // A missing file answers 0 just as an empty one would, whereas a folder gives kUnknownSize.
  EXPECT_EQ(missing.GetFileSize(), 0u);
  EXPECT_EQ(folder.GetFileSize(), FilePath::kUnknownSize);

  EXPECT_TRUE(file.IsEquivalent(FilePath(temp.Native() + "/./f.txt")));
  EXPECT_FALSE(file.IsEquivalent(folder));
  // Equivalence is about entries on disk and not about text, so a missing path is not even
  // equivalent to itself.
  EXPECT_FALSE(missing.IsEquivalent(missing));

  TemporaryFolder::SetWriteTime(file.ToUtf8(), 1700000000);
  std::int64_t seconds = 0;
  EXPECT_TRUE(file.GetLastWriteTime(seconds));
  EXPECT_EQ(seconds, 1700000000);
  // The variable still holds the time read before, so the next check proves that a failed call
  // overwrites it.
  EXPECT_FALSE(missing.GetLastWriteTime(seconds));
  EXPECT_EQ(seconds, INT64_MIN);
}

TEST(FilePath, SparseFileOver4GiBKeepsItsSize) {
  TemporaryFolder temp;
  const FilePath file = FilePath(temp.Native()) / FilePath("sparse.bin");
  // 2^32 + 17 is 4294967313; a size cut to 32 bits would come out as 17 and be noticed.
  const std::uint64_t size = (std::uint64_t{1} << 32) + 17;
  const int fd = ::open(file.ToUtf8().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  // Extending with ftruncate sets the size without writing data. The result is kept so that the
  // descriptor is closed before the test may be skipped.
  const bool truncated = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ::close(fd);
  if (!truncated) GTEST_SKIP() << "the temporary file system cannot hold a file of 4 GiB";
  EXPECT_EQ(file.GetFileSize(), size);
}

TEST(FilePath, CreateDirectories) {
  TemporaryFolder temp;
  const FilePath deep = FilePath(temp.Native()) / FilePath("a/b/c");
  EXPECT_TRUE(deep.CreateDirectories());
  EXPECT_EQ(deep.GetKind(), FilePath::kDirectory);
  EXPECT_TRUE(deep.CreateDirectories()) << "an existing folder is fine";
  // The trailing slash leaves an empty last element, which must not make the creation fail.
  EXPECT_TRUE((FilePath(temp.Native()) / FilePath("t/")).CreateDirectories());
  const FilePath file(temp.WriteFile("file", "x").string());
  // An existing file under the wanted name is a failure, and so is a file in the place of a parent
  // folder.
  EXPECT_FALSE(file.CreateDirectories());
  EXPECT_FALSE((file / FilePath("below")).CreateDirectories());
  EXPECT_FALSE(FilePath().CreateDirectories());
}

TEST(FilePath, ListAndFindFiles) {
  TemporaryFolder temp;
  // Each decoy tests one condition: "xdebug_1.log" and "debug_2.log.old" contain a match but do
  // not match as a whole, "sub/debug_3.log" lies one level down, and "debug_4.log" has a fitting
  // name but is a folder.
  temp.WriteFile("debug_1.log", "");
  temp.WriteFile("xdebug_1.log", "");
  temp.WriteFile("debug_2.log.old", "");
  temp.WriteFile("sub/debug_3.log", "");
  fs::create_directory(temp.Path() / "debug_4.log");
  const FilePath folder(temp.Native());

  std::vector<FilePath> found;
  // The outer parentheses belong to the raw string literal, so the expression is debug_.*\.log
  // without a group.
  ASSERT_TRUE(folder.FindFiles(LR"(debug_.*\.log)", found));
  EXPECT_EQ(Names(found), std::vector<std::string>{"debug_1.log"});
  EXPECT_EQ(found.front().GetParentUtf8(), temp.Native()) << "full paths";

  // Emptied first, so that the last check of this group shows that none of the three failing calls
  // appended anything.
  found.clear();
  EXPECT_FALSE(folder.FindFiles(L"(unclosed", found));
  EXPECT_FALSE((folder / FilePath("debug_1.log")).FindFiles(L".*", found));
  EXPECT_FALSE((folder / FilePath("missing")).FindFiles(L".*", found));
  EXPECT_TRUE(found.empty());

  std::vector<FilePath> entries;
  ASSERT_TRUE(folder.ListDirectory(entries, true));
  // The extra parentheses keep the commas of the list from splitting the macro's arguments.
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"debug_1.log", "debug_2.log.old",
                                                      "debug_4.log", "sub", "xdebug_1.log"}));
  entries.clear();
  ASSERT_TRUE(folder.ListDirectory(entries, false));
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"debug_4.log", "sub"}));
  EXPECT_FALSE((folder / FilePath("missing")).ListDirectory(entries, true));
  EXPECT_FALSE((folder / FilePath("debug_1.log")).ListDirectory(entries, true));
}

TEST(FilePath, RemoveFilesFoldersAndLinks) {
  TemporaryFolder temp;
  const FilePath folder(temp.Native());
  temp.WriteFile("tree/a/b.txt", "x");
  const FilePath file(temp.WriteFile("kept/file.txt", "x").string());
  const FilePath link = folder / FilePath("link");
  const FilePath dangling = folder / FilePath("dangling");
  ASSERT_EQ(::symlink((temp.Native() + "/kept").c_str(), link.ToUtf8().c_str()), 0);
  ASSERT_EQ(::symlink((temp.Native() + "/nowhere").c_str(), dangling.ToUtf8().c_str()), 0);

  EXPECT_TRUE((folder / FilePath("tree")).Remove());
  EXPECT_FALSE(fs::exists(temp.Path() / "tree"));
  EXPECT_TRUE(link.Remove()) << "a link to a folder goes, the folder stays";
  EXPECT_TRUE(file.Exists());
  EXPECT_TRUE(dangling.Remove());
  // symlink_status looks at the link itself. A plain exists would follow the dangling link and
  // answer false even if the link were still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dangling.ToUtf8())));
  EXPECT_TRUE(file.Remove());
  EXPECT_FALSE(file.Remove()) << "nothing left to remove";
  EXPECT_FALSE(FilePath().Remove());
}

TEST(FilePath, CopyTreeCopiesLinksWithoutFollowingThem) {
  TemporaryFolder temp;
  temp.WriteFile("src/a.txt", "alpha");
  temp.WriteFile("src/sub/b.txt", "beta");
  const std::string src = temp.Native() + "/src";
  // A loop: following it would recurse for ever.
  ASSERT_EQ(::symlink("..", (src + "/sub/loop").c_str()), 0);
  // Relative link targets count from the link's own folder, so "to-a" points at src/a.txt, and its
  // copy will point at the a.txt beside it.
  ASSERT_EQ(::symlink("a.txt", (src + "/to-a").c_str()), 0);

  // Neither "dst" nor "deeper" exists yet, so the copy also has to create the missing parent.
  const FilePath target = FilePath(temp.Native()) / FilePath("dst/deeper");
  ASSERT_TRUE(FilePath(src).CopyDirectoryTree(target, false, false));
  const std::string dst = target.ToUtf8();
  EXPECT_EQ(TemporaryFolder::ReadFile(dst + "/a.txt"), "alpha");
  EXPECT_EQ(TemporaryFolder::ReadFile(dst + "/sub/b.txt"), "beta");
  EXPECT_TRUE(fs::is_symlink(dst + "/sub/loop"));
  // The link's text is compared, since it must arrive unchanged and not be resolved to a path in
  // the source tree.
  EXPECT_EQ(fs::read_symlink(dst + "/sub/loop").string(), "..");
  EXPECT_EQ(fs::read_symlink(dst + "/to-a").string(), "a.txt");

  // Without replace, existing files stay; with replace they are overwritten.
  temp.WriteFile("src/a.txt", "changed");
  // Success does not mean that the target now equals the source: the call answers true and "a.txt"
  // keeps its old content.
  ASSERT_TRUE(FilePath(src).CopyDirectoryTree(target, false, false));
  EXPECT_EQ(TemporaryFolder::ReadFile(dst + "/a.txt"), "alpha");
  ASSERT_TRUE(FilePath(src).CopyDirectoryTree(target, true, false));
  EXPECT_EQ(TemporaryFolder::ReadFile(dst + "/a.txt"), "changed");
  EXPECT_TRUE(fs::is_symlink(dst + "/sub/loop"));
}

TEST(FilePath, CopyTreeSingleFilesAndFailures) {
  TemporaryFolder temp;
  const FilePath source(temp.WriteFile("one.txt", "new").string());
  const FilePath existing(temp.WriteFile("existing.txt", "old").string());
  const FilePath fresh = FilePath(temp.Native()) / FilePath("fresh.txt");

  EXPECT_TRUE(source.CopyDirectoryTree(existing, false, true)) << "an existing target stays";
  EXPECT_EQ(TemporaryFolder::ReadFile(existing.ToUtf8()), "old");
  // Only the last flag differs from the call below that overwrites the file, so it alone causes
  // this refusal.
  EXPECT_FALSE(source.CopyDirectoryTree(existing, true, true))
      << "a top-level copy never overwrites";
  EXPECT_EQ(TemporaryFolder::ReadFile(existing.ToUtf8()), "old");
  EXPECT_TRUE(source.CopyDirectoryTree(existing, true, false));
  EXPECT_EQ(TemporaryFolder::ReadFile(existing.ToUtf8()), "new");
  EXPECT_TRUE(source.CopyDirectoryTree(fresh, true, true));
  EXPECT_EQ(TemporaryFolder::ReadFile(fresh.ToUtf8()), "new");

  // A folder copied onto a file: only replace may remove the file.
  temp.WriteFile("tree/x.txt", "x");
  const FilePath tree = FilePath(temp.Native()) / FilePath("tree");
  const FilePath blocker(temp.WriteFile("blocker", "file").string());
  EXPECT_FALSE(tree.CopyDirectoryTree(blocker, false, false));
  EXPECT_TRUE(tree.CopyDirectoryTree(blocker, true, false));
  EXPECT_EQ(TemporaryFolder::ReadFile(blocker.ToUtf8() + "/x.txt"), "x");

  const std::string fifo = temp.Native() + "/fifo";
  // Opening a pipe for reading normally waits for a writer, so a copy that tried to read it would
  // hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const FilePath fifoCopy(temp.Native() + "/fifo-copy");
  EXPECT_FALSE(FilePath(fifo).CopyDirectoryTree(fifoCopy, true, false)) << "a pipe is refused, not read";
  EXPECT_FALSE((FilePath(temp.Native()) / FilePath("missing"))
                   .CopyDirectoryTree(FilePath(temp.Native() + "/m"), true, false));
}

TEST(FilePath, RenameWithinOneFileSystem) {
  TemporaryFolder temp;
  const FilePath from(temp.WriteFile("from.txt", "data").string());
  const FilePath onto(temp.WriteFile("onto.txt", "old").string());
  EXPECT_TRUE(from.Rename(onto)) << "an existing target file is replaced";
  EXPECT_FALSE(from.Exists());
  EXPECT_EQ(TemporaryFolder::ReadFile(onto.ToUtf8()), "data");
  EXPECT_FALSE(from.Rename(onto)) << "the source is gone";
}

TEST(FilePath, RenameAcrossFileSystems) {
  TemporaryFolder temp;
  std::string other = "/dev/shm/filepath-test-XXXXXX";
  struct stat here {}, there {};
  // Different device numbers show that the folders lie on different file systems; on the same one,
  // a plain rename would do and the copying path would not run.
  if (::stat("/dev/shm", &there) != 0 || ::stat(temp.Native().c_str(), &here) != 0 ||
      here.st_dev == there.st_dev) {
    GTEST_SKIP() << "this machine has no second file system at /dev/shm beside "
                 << temp.Native();
  }
  // mkdtemp writes the generated name over the X's in place, so "other" holds the real folder name
  // only from here on.
  ASSERT_NE(::mkdtemp(other.data()), nullptr);
  // The destructor removes the second folder even when a failed ASSERT leaves the test early. It
  // is set up after mkdtemp because it takes its own copy of the name.
  struct Cleanup {
    std::string path;
    ~Cleanup() { fs::remove_all(path); }
  } cleanup{other};

  const FilePath file(temp.WriteFile("moved.txt", "payload").string());
  const FilePath fileTarget(other + "/moved.txt");
  // The temporary stream is closed at the end of this statement, so the old content is on file
  // before the move has to replace it.
  std::ofstream(fileTarget.ToUtf8()) << "old";
  ASSERT_TRUE(file.Rename(fileTarget));
  EXPECT_FALSE(file.Exists());
  EXPECT_EQ(TemporaryFolder::ReadFile(fileTarget.ToUtf8()), "payload");

  temp.WriteFile("tree/a/b.txt", "b");
  ASSERT_EQ(::symlink("a/b.txt", (temp.Native() + "/tree/link").c_str()), 0);
  const FilePath tree(temp.Native() + "/tree");
  const FilePath treeTarget(other + "/tree");
  ASSERT_TRUE(tree.Rename(treeTarget));
  EXPECT_FALSE(tree.Exists());
  EXPECT_EQ(TemporaryFolder::ReadFile(other + "/tree/a/b.txt"), "b");
  EXPECT_EQ(fs::read_symlink(other + "/tree/link").string(), "a/b.txt");

  // A failed move leaves both sides as they were and no staging folder behind.
  temp.WriteFile("tree2/c.txt", "c");
  const FilePath tree2(temp.Native() + "/tree2");
  // The tree moved before still fills this target, and a move does not merge into a folder with
  // contents.
  EXPECT_FALSE(tree2.Rename(FilePath(other + "/tree"))) << "the target folder is not empty";
  EXPECT_TRUE(tree2.Exists());
  std::vector<FilePath> left;
  ASSERT_TRUE(FilePath(other).ListDirectory(left, true));
  // The listing of the parent would show a leftover staging entry, since a tree is copied beside
  // its target before it is moved into place.
  EXPECT_EQ(Names(left), (std::vector<std::string>{"moved.txt", "tree"}));
}

TEST(FilePath, OpenStreamsAndFiles) {
  TemporaryFolder temp;
  const FilePath file = FilePath(temp.Native()) / FilePath("stream.txt");
  std::ofstream out;
  // The mode names no direction; Open adds std::ios::out for an output stream. The two-way stream
  // below gets nothing added and must name both directions itself.
  ASSERT_TRUE(file.Open(out, std::ios::binary));
  out << "line\n";
  // Closing flushes the buffer; without it the reader below might find an empty file.
  out.close();
  std::ifstream in;
  ASSERT_TRUE(file.Open(in));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "line");
  std::wifstream wide;
  EXPECT_TRUE(file.Open(wide));
  std::fstream both;
  EXPECT_TRUE(file.Open(both, std::ios::in | std::ios::out));

  std::ifstream missing;
  // operator+ adds text without a separator, so this names "stream.txt.missing" beside the file
  // and not an entry below it.
  EXPECT_FALSE((file + ".missing").Open(missing));
  EXPECT_TRUE(missing.fail());

  std::FILE* handle = file.OpenFile("rb");
  ASSERT_NE(handle, nullptr);
  std::fclose(handle);
  EXPECT_EQ((file + ".missing").OpenFile("rb"), nullptr);
  EXPECT_EQ(file.OpenFile(nullptr), nullptr);
}

TEST(FilePath, MakeSafeFileName) {
  std::wstring name = L" a:b?c ";
  MakeSafeFileName(name);
  EXPECT_EQ(name, L"a_b_c");
  // Each forbidden character gets its own underscore and runs are not merged: the six characters
  // between z and w become six underscores.
  name = L"\"x\\y/z'<>*|^w\"";
  MakeSafeFileName(name);
  EXPECT_EQ(name, L"_x_y_z______w_");
  // Trimming comes before the check for dots alone: " .. " becomes ".." and then "__". A tab
  // inside the name is replaced and not trimmed, 0x7F counts as a control character, and an empty
  // name stays empty.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"  a:b?.txt ", L"a_b_.txt"}, {L"tab\there\x7f", L"tab_here_"}, {L"a\nb", L"a_b"},
      {L".", L"_"},   {L" .. ", L"__"},  {L".profile", L".profile"},   {L"", L""},
  };
  for (const auto& [text, expected] : cases) {
    name = text;
    SanitiseFileName(name);
    EXPECT_EQ(name, expected);
  }
}

TEST(FilePath, CompareElementByElement) {
  // Passes the other text as a begin and end pair, the form that Compare takes.
  const auto compare = [](const char* path, const std::string& other) {
    return FilePath(path).Compare(other.data(), other.data() + other.size());
  };
  EXPECT_EQ(compare("/a/b", "/a/b"), 0);
  // Doubled slashes make no element of their own, so both paths have the same elements.
  EXPECT_EQ(compare("/a//b", "/a/b"), 0);
  EXPECT_LT(compare("/a/b", "/a/b/c"), 0);
  // The first differing element decides before the length does: "c" is greater than "b" although
  // the other path is longer.
  EXPECT_GT(compare("/a/c", "/a/b/c"), 0);
  EXPECT_LT(compare("/a/b", "/a/b0"), 0);
  EXPECT_GT(compare("/a", ""), 0);
  // Two null pointers form an empty range, which equals the empty path.
  EXPECT_EQ(FilePath().Compare(nullptr, nullptr), 0);
}

}  // namespace
