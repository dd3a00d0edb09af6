// SPDX-License-Identifier: MIT
// The door as a sysop installs it: `cmake --install` into a prefix, and the
// Debian package unpacked; each copy must start from any directory and find
// its text store. And the program after what packagers do to it: stripped
// by strip or objcopy it still runs a whole visit, while a changed byte of
// its code or constant data still fails its self-check.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "control/version.h"
#include "tests/support/child_process.h"
#include "tests/support/printable.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

namespace fs = std::filesystem;

// Runs a build tool, its output kept for a failure message; its exit code.
int RunTool(const std::vector<std::string>& argv, std::string* output) {
  Pipe out;
  ChildOptions options;
  options.terminal = false;
  options.descriptors = {{1, out.write}, {2, out.write}};
  Child tool = Child::Spawn(argv, options);
  out.CloseWrite();
  *output = out.ReadAll(60000);
  return tool.Wait(60000);
}

// Starts an installed door with no keyword in a directory of its own, with
// no text store there or along PATH: only the one beside the real program
// can be found. The usage screen follows; a key ends it with exit code 1.
void ExpectStartsAndFindsItsStore(const std::vector<std::string>& argv,
                                  const std::string& path) {
  TempDir elsewhere;
  ChildOptions options;
  options.directory = elsewhere.path();
  options.environment.push_back("PATH=" + path);
  Child door = StartDoor(argv[0], {argv.begin() + 1, argv.end()}, options);
  ASSERT_TRUE(door.WaitFor(kPressAnyKeyMarker)) << Printable(door.Output());
  // A copy that was changed on the way fails its integrity check first.
  EXPECT_TRUE(door.Output().starts_with(kStoreOpened))
      << Printable(door.Output());
  door.Type("x");
  EXPECT_EQ(door.Wait(), 1);
}

std::string FileBytes(const fs::path& path) {
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      bytes.append(buffer, got);
    std::fclose(file);
  }
  return bytes;
}

// The installed copyright file names the same holders and year as LICENSE
// and holds its MIT text, as the machine-readable format indents it.
void ExpectCopyrightAgreesWithLicence(const fs::path& copyright_file) {
  const std::string copyright = FileBytes(copyright_file);
  const std::string licence = FileBytes(fs::path(VOSK_SOURCE_DIR) / "LICENSE");
  ASSERT_FALSE(licence.empty());
  EXPECT_TRUE(copyright.starts_with(
      "Format: "
      "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
  EXPECT_NE(licence.find("Copyright (c) 2026 The vosk11d developers\n"),
            std::string::npos);
  EXPECT_NE(copyright.find("\nCopyright: 2026 The vosk11d developers\n"
                           "License: MIT\n"),
            std::string::npos);
  // The licence's paragraphs from its grant on: a blank line is " .".
  std::string indented = "\nLicense: MIT\n";
  std::size_t line = licence.find("Permission is hereby granted");
  ASSERT_NE(line, std::string::npos);
  while (line < licence.size()) {
    std::size_t end = licence.find('\n', line);
    if (end == std::string::npos) end = licence.size();
    const std::string text = licence.substr(line, end - line);
    indented += text.empty() ? " .\n" : " " + text + "\n";
    line = end + 1;
  }
  EXPECT_NE(copyright.find(indented), std::string::npos)
      << "the MIT text in the copyright file differs from LICENSE";
  EXPECT_NE(copyright.find("\nFiles: data/federalist-*.txt\n"),
            std::string::npos);
  EXPECT_NE(copyright.find("License: public-domain\n"), std::string::npos);
}

// A gzip-compressed man page's text.
std::string ManPage(const fs::path& file) {
  std::string page;
  EXPECT_EQ(RunTool({"/bin/gzip", "-dc", file.string()}, &page), 0) << file;
  return page;
}

// The section headers' lines of readelf for the file.
std::string Sections(const std::string& file) {
  std::string output;
  EXPECT_EQ(RunTool({VOSK_READELF, "-SW", file}, &output), 0) << output;
  return output;
}

struct SectionPlacement {
  long address = 0, offset = 0, size = 0;
};

// Where a section is loaded and lies in the file, from readelf's table; all
// 0 when the file has no such section.
SectionPlacement SectionPlace(const std::string& file,
                              const std::string& name) {
  std::istringstream table(Sections(file));
  std::string line;
  while (std::getline(table, line)) {
    const std::size_t bracket = line.find(']');
    if (line.find('[') == std::string::npos || bracket == std::string::npos)
      continue;
    std::istringstream fields(line.substr(bracket + 1));
    std::string section, type, address, offset, size;
    if (fields >> section >> type >> address >> offset >> size &&
        section == name)
      return {std::stol(address, nullptr, 16), std::stol(offset, nullptr, 16),
              std::stol(size, nullptr, 16)};
  }
  return {};
}

// The address of a function in the built program, from its symbol table;
// 0 when it has none of that name.
long SymbolAddress(const std::string& symbol) {
  std::string output;
  EXPECT_EQ(RunTool({VOSK_READELF, "-sW", VOSK_BINARY}, &output), 0) << output;
  std::istringstream table(output);
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string number, value, size, type, bind, visibility, index, name;
    if (fields >> number >> value >> size >> type >> bind >> visibility >>
            index >> name &&
        type == "FUNC" && name == symbol)
      return std::stol(value, nullptr, 16);
  }
  return 0;
}

// The files of an install under root, as prefix/... names them (prefix:
// the install's own, where root was staged); the package's program is
// stripped.
void ExpectInstalledFiles(const fs::path& root, const std::string& prefix,
                          bool stripped) {
  const fs::path built = fs::path(VOSK_BINARY);
  const fs::path link = root / "bin/vosk11d";
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "../lib/vosk11d/vosk11d");
  const fs::path installed = root / "lib/vosk11d/vosk11d";
  const std::string program = FileBytes(installed);
  EXPECT_FALSE(program.empty());
  if (stripped) {
    const std::string sections = Sections(installed);
    for (const char* name : {".symtab", ".debug_info", ".comment"})
      EXPECT_EQ(sections.find(name), std::string::npos) << name << " left";
    EXPECT_NE(sections.find(".note.vosk11d"), std::string::npos);
  } else {
    // Byte for byte: no rewritten run path.
    EXPECT_TRUE(program == FileBytes(built)) << "the installed program differs";
  }
  EXPECT_TRUE(FileBytes(root / "lib/vosk11d/vosk11d.ovr") ==
              FileBytes(built.parent_path() / "vosk11d.ovr"))
      << "the installed text store differs";
  // The man pages name the release and the files where this install put
  // them.
  const std::string page = ManPage(root / "share/man/man1/vosk11d.1.gz");
  EXPECT_TRUE(page.starts_with(".TH VOSK11D 1 \"December 2026\" \"vosk11d " +
                               std::string(kVersion) + "\" "))
      << page.substr(0, 80);
  EXPECT_NE(page.find("\n.IR " + prefix + "/lib/vosk11d/ ,\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("\n.I " + prefix + "/bin/vosk11d\n"), std::string::npos);
  EXPECT_NE(page.find("\n" + prefix + "/bin/vosk11d-node e/%N/temp stdio\n"),
            std::string::npos);
  EXPECT_NE(page.find("FOSSIL_COM1=stdio " + prefix + "/bin/vosk11d DOOR\n"),
            std::string::npos);
  const std::string launcher_page =
      ManPage(root / "share/man/man1/vosk11d-node.1.gz");
  EXPECT_NE(launcher_page.find("\n.TH VOSK11D-NODE 1 \"December 2026\" "
                               "\"vosk11d " +
                               std::string(kVersion) + "\" "),
            std::string::npos)
      << launcher_page.substr(0, 120);
  for (const std::string* text : {&page, &launcher_page}) {
    EXPECT_EQ(text->find('@'), std::string::npos);
    if (prefix != "/usr/local") {
      EXPECT_EQ(text->find("/usr/local"), std::string::npos);
    }
  }
  // The README's links to the guide and the pictures hold where it lies.
  EXPECT_TRUE(fs::exists(root / "share/doc/vosk11d/README.md"));
  EXPECT_TRUE(fs::exists(root / "share/doc/vosk11d/docs/sysop-guide.md"));
  EXPECT_TRUE(fs::exists(root / "share/doc/vosk11d/docs/screen-paper.png"));
  // The launcher for a BBS's command line, beside the link it starts.
  EXPECT_EQ(FileBytes(root / "bin/vosk11d-node"),
            FileBytes(fs::path(VOSK_SOURCE_DIR) / "tools/vosk11d-node.sh"));
  EXPECT_EQ(fs::status(root / "bin/vosk11d-node").permissions() &
                fs::perms::others_exec,
            fs::perms::others_exec);
  // The guide's telnet bridge's script for one call, ready to run.
  const fs::path call = root / "share/doc/vosk11d/examples/vosk11d-call";
  EXPECT_EQ(FileBytes(call),
            FileBytes(fs::path(VOSK_SOURCE_DIR) / "tools/vosk11d-call.sh"));
  EXPECT_EQ(fs::status(call).permissions() & fs::perms::others_exec,
            fs::perms::others_exec);
  ExpectCopyrightAgreesWithLicence(root / "share/doc/vosk11d/copyright");
}

TEST(InstallTest, AnInstalledCopyRunsFromAnyDirectoryAndFindsItsStore) {
  TempDir prefix;
  std::string output;
  ASSERT_EQ(RunTool({VOSK_CMAKE_COMMAND, "--install", VOSK_BUILD_DIR,
                     "--prefix", prefix.path()},
                    &output),
            0)
      << output;
  ExpectInstalledFiles(prefix.path(), prefix.path(), false);
  // Through the link by its path, and by name along PATH as a BBS starts it.
  ExpectStartsAndFindsItsStore({prefix.File("bin/vosk11d")}, "/nonexistent");
  // qemu-user runs the file it is handed and cannot look a name up along
  // PATH, nor can env start a program of another machine without a binfmt
  // handler: a cross build's programs start by path only.
  if (!ProgramsAreEmulated())
    ExpectStartsAndFindsItsStore({"/usr/bin/env", "vosk11d"},
                                 prefix.File("bin") + ":/usr/bin:/bin");
}

// A field of a package's control file, without its line end.
std::string PackageField(const fs::path& deb, const std::string& field) {
  std::string output;
  EXPECT_EQ(RunTool({"/usr/bin/dpkg-deb", "-f", deb.string(), field}, &output),
            0)
      << output;
  if (output.ends_with('\n')) output.pop_back();
  return output;
}

// The packages `make package` built (dpkg-buildpackage from debian/), in
// the folder VOSK_PACKAGE_DIR names; CI sets it after building them. The
// build's own tests run before the package exists, and skip this.
TEST(InstallTest, TheDebianPackageHoldsTheSameAndItsProgramRuns) {
  const char* folder = std::getenv("VOSK_PACKAGE_DIR");
  if (folder == nullptr || *folder == '\0')
    GTEST_SKIP() << "VOSK_PACKAGE_DIR does not name the packages' folder";
  const std::string release = std::string("_") + kVersion;
  const fs::path deb =
      fs::path(folder) /
      ("vosk11d" + release + "_" VOSK_PACKAGE_ARCHITECTURE ".deb");
  const fs::path debug =
      fs::path(folder) /
      ("vosk11d-dbgsym" + release + "_" VOSK_PACKAGE_ARCHITECTURE ".deb");
  ASSERT_TRUE(fs::exists(deb)) << deb;
  EXPECT_TRUE(fs::exists(fs::path(folder) / ("vosk11d" + release + ".dsc")));
  // For the machine the program was built for (a cross build's target),
  // needing only its C library: the C++ runtime is linked in, and the
  // package names the sources of what was.
  EXPECT_EQ(PackageField(deb, "Version"), kVersion);
  EXPECT_EQ(PackageField(deb, "Architecture"), VOSK_PACKAGE_ARCHITECTURE);
  const std::string depends = PackageField(deb, "Depends");
  EXPECT_TRUE(std::regex_match(depends, std::regex("libc6 \\(>= [0-9.]+\\)")))
      << depends;
  const std::string built_using = PackageField(deb, "Static-Built-Using");
  EXPECT_TRUE(std::regex_match(
      built_using, std::regex("gcc-[0-9]+(-cross)? \\(= [0-9][^ ()]*\\)")))
      << built_using;

  TempDir work;
  std::string output;
  const std::string root = work.File("root");
  ASSERT_EQ(RunTool({"/usr/bin/dpkg-deb", "-x", deb.string(), root}, &output),
            0)
      << output;
  // The folder is make package's; a package in it that was built from other
  // sources (left from an earlier build, or one the next build replaces)
  // would fail below on whichever file differs first, a man page as well
  // as the program, and pass once it is built again.
  const fs::path source(VOSK_SOURCE_DIR);
  for (const char* file : {"README.md", "docs/sysop-guide.md"}) {
    ASSERT_TRUE(FileBytes(fs::path(root) / "usr/share/doc/vosk11d" / file) ==
                FileBytes(source / file))
        << deb << " was not built from these sources (its " << file
        << " differs): make package again";
  }
  ExpectInstalledFiles(fs::path(root) / "usr", "/usr", true);
  EXPECT_TRUE(fs::exists(root + "/usr/share/doc/vosk11d/changelog.gz"));
  ExpectStartsAndFindsItsStore({root + "/usr/bin/vosk11d"}, "/nonexistent");

  // The debug information stripped from the program, in its -dbgsym
  // package under the program's build ID.
  ASSERT_EQ(
      RunTool({VOSK_READELF, "-n", root + "/usr/lib/vosk11d/vosk11d"}, &output),
      0)
      << output;
  std::smatch id;
  ASSERT_TRUE(std::regex_search(
      output, id, std::regex("Build ID: ([0-9a-f]{2})([0-9a-f]+)")))
      << output;
  ASSERT_TRUE(fs::exists(debug)) << debug;
  const std::string debug_root = work.File("debug");
  ASSERT_EQ(
      RunTool({"/usr/bin/dpkg-deb", "-x", debug.string(), debug_root}, &output),
      0)
      << output;
  const std::string debug_file = debug_root + "/usr/lib/debug/.build-id/" +
                                 id[1].str() + "/" + id[2].str() + ".debug";
  ASSERT_TRUE(fs::exists(debug_file)) << debug_file;
  EXPECT_NE(Sections(debug_file).find(".debug_info"), std::string::npos);
}

TEST(InstallTest, StrippedTheProgramStillRunsAWholeVisit) {
  // Each treatment's commands, {} standing for the program's path.
  const std::vector<std::vector<std::vector<std::string>>> treatments = {
      {{VOSK_STRIP, "{}"}},
      {{VOSK_STRIP, "--strip-unneeded", "{}"}},
      // Debian's way: symbols and compiler notes out, debug file kept apart.
      {{VOSK_STRIP, "--remove-section=.comment", "--remove-section=.note",
        "--strip-unneeded", "{}"}},
      {{VOSK_OBJCOPY, "--only-keep-debug", "{}", "{}.debug"},
       {VOSK_OBJCOPY, "--strip-debug", "{}"},
       {VOSK_OBJCOPY, "--add-gnu-debuglink={}.debug", "{}"}}};
  for (const auto& commands : treatments) {
    SCOPED_TRACE(commands.back()[1]);
    Visit door;
    const std::string before = door.node().Read("vosk11d");
    for (const std::vector<std::string>& command : commands) {
      std::string output;
      std::vector<std::string> argv = command;
      for (std::string& arg : argv)
        if (const std::size_t at = arg.find("{}"); at != std::string::npos)
          arg.replace(at, 2, door.node().File("vosk11d"));
      ASSERT_EQ(RunTool(argv, &output), 0) << output;
    }
    ::unlink(door.node().File("vosk11d.debug").c_str());
    ASSERT_LT(door.node().Read("vosk11d").size(), before.size());
    door.Answer(ReadPaperThirteenRules());
    ASSERT_TRUE(door.Start());
    EXPECT_EQ(door.Wait(20000), 0) << Printable(door.LocalOutput());
    EXPECT_NE(door.Received().find("every part.\r\n\r\nPUBLIUS."),
              std::string::npos)
        << Printable(door.Received());
  }
}

TEST(InstallTest, AChangedByteOfCodeOrConstantDataStillGivesTheWarning) {
  struct Case {
    const char* section;
    bool stripped;
  };
  const Case cases[] = {
      {".text", false}, {".rodata", false}, {".text", true}, {".rodata", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + (c.stripped ? " stripped" : ""));
    DoorNode node;
    const std::string& program = node.door();
    std::string output;
    if (c.stripped) {
      ASSERT_EQ(RunTool({VOSK_STRIP, program}, &output), 0) << output;
    }
    const SectionPlacement place = SectionPlace(program, c.section);
    ASSERT_GT(place.size, 0);
    // In code, a byte that the start never runs, where a change cannot
    // crash the program before its check: the hang-up's. In data, the
    // middle.
    long at = place.offset + place.size / 2;
    if (std::string(c.section) == ".text") {
      const long hang_up = SymbolAddress("_Z10HangUpExith");
      ASSERT_GT(hang_up, place.address);
      at = hang_up - place.address + place.offset + 8;
    }
    std::string bytes = FileBytes(program);
    bytes[static_cast<std::size_t>(at)] ^= 0x20;
    std::ofstream(program, std::ios::binary | std::ios::trunc) << bytes;
    Child door = node.Start({"LOCL"});
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(door.Output(),
              "Warning: the program file " + program +
                  " is damaged (its checksum does not match).\r\n"
                  "Install a fresh copy before running this door.\r\n");
    EXPECT_FALSE(node.Exists("door!.inf"));
  }
}

}  // namespace
