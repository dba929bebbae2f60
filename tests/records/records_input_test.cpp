// Records as input from outside: a record or a store that anybody may have written is checked
// before anything reaches the device or a terminal; labels, dates and outcomes are what they
// say; passwords never show; files are the user's alone.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "bench/sim_line.h"
#include "records_fixture.h"

namespace vx::testing {

class RecordInput : public ::testing::Test, protected SimFolder {
 protected:
  Result Run(const std::string& args) {
    return Process(dir.path(), "--records " + db + " " + args).Wait();
  }
  // A record of a run on the simulator, as the store gave it back.
  records::Json AStoredRecord() {
    EXPECT_EQ(Run("--fast --sim " + state + " calibrate --system-voltage 12255").code, 0);
    return records::ToJson(records::OpenStore(db)->List({}).back());
  }
  std::string db = dir.path() + "/records.sqlite";
};

// Each tampering is refused with the field it is in, before any transfer that writes.
TEST_F(RecordInput, RestoreRefusesARecordNoDeviceHolds) {
  const records::Json good = AStoredRecord();
  const auto original = sim::LoadStateFile(state).dataflash;
  auto with = [&](const std::function<void(records::Json&)>& change) {
    records::Json j = good;
    change(j);
    return j.dump();
  };
  records::Json lower = good;  // hex in either case, as a hand-written record may have it
  lower["before"][0]["bytes"] = "abcdef" + good["before"][0]["bytes"].get<std::string>().substr(6);
  EXPECT_EQ(records::FromJson(lower).before[0].bytes[2], 0xEF);
  auto gain_ffff = [](records::Json& j) {
    std::string bytes = j["before"][0]["bytes"];
    j["before"][0]["bytes"] = bytes.replace(16, 4, "FFFF");  // capacitor 1's gain: -1
  };
  struct Case {
    std::string file, says;
  };
  for (const Case& c : std::vector<Case>{
           {with([](auto& j) { j["before"][0]["bytes"] = std::string(2 * 20032, 'A'); }),
            "the before-image of subclass 104 holds 20032 bytes, not one block of 32"},
           {with([](auto& j) { j["before"][1]["subclass"] = 7; }),
            "subclass 7, which a record never holds"},
           {with([](auto& j) { j["before"][1]["subclass"] = 104; }), "subclass 104 twice"},
           {with([](auto& j) { j["before"][0]["bytes"] = "-1" + std::string(62, '0'); }),
            "before[0].bytes is not hex pairs"},
           {with([](auto& j) { j["before"][0]["bytes"] = "0g" + std::string(62, '0'); }),
            "before[0].bytes is not hex pairs"},
           {with(gain_ffff), "a Capacitor 1 gain of -1"},
           {with([](auto& j) { j["after"][0]["bytes"] = "0011"; }),
            "the after-image of subclass 104"},
           {with([](auto& j) { j["address"] = "0x16"; }), "address is not a whole number"},
           {with([](auto& j) { j["address"] = std::uint64_t{INT64_MAX}; }), "address is out of"},
           {with([](auto& j) { j["address"] = std::uint64_t{INT64_MAX} + 1; }), "is too large"},
           {"{\"id\": 1", "is not JSON"}}) {
    std::string file = dir.Write("tampered.json", c.file);
    auto r = Run("--fast --sim " + state + " --save-state " + state + " --trace " +
                 Path("t.jsonl") + " restore --yes " + file);
    EXPECT_TRUE(Ended(r, 1, c.says));
    EXPECT_FALSE(r.Says("json.exception")) << r.err;
    EXPECT_TRUE(WritesNothing(Path("t.jsonl"))) << c.says;
  }
  EXPECT_EQ(sim::LoadStateFile(state).dataflash, original);
}

// Nesting that only an attack holds is refused before any tree is copied: from a record file,
// a store's row, a script line, a simulator state and a limits file.
TEST_F(RecordInput, DeepNestingIsRefusedWhereverItComesFrom) {
  records::Json good = AStoredRecord();
  const std::string deep = std::string(20000, '[') + std::string(20000, ']');
  good["extra"] = nullptr;
  std::string text = good.dump();
  text.replace(text.find("\"extra\":null"), 12, "\"extra\":" + deep);
  const std::string file = dir.Write("deep.json", text);
  for (const std::string& q :
       {"--fast --sim " + state + " restore --yes " + file, "records import " + file}) {
    auto r = Run(q);
    EXPECT_TRUE(Ended(r, 1, "deep.json: not a run record: it is nested deeper than 32 levels"));
  }
  ASSERT_TRUE(Sql(db, "UPDATE vx_records SET record = '" + text + "' WHERE id = 1"));
  for (const std::string& q :
       {std::string("records show 1"), "--fast --sim " + state + " restore --yes 1"}) {
    EXPECT_TRUE(Ended(Run(q), 3, "record 1 is damaged: not a run record: it is nested deeper"));
  }
  const std::string line =
      "{\"action\":\"type\",\"control\":\"x\",\"text\":\"1\",\"a\":" + deep + "}";
  EXPECT_TRUE(Run("--fast script " + dir.Write("s.jsonl", line)).Says("nested deeper than 32"));
  const std::string nested = dir.Write("n.json", "{\"Current\":" + deep + "}");
  EXPECT_TRUE(Run("--fast --sim " + nested + " read").Says("n.json: nested deeper than 32"));
  EXPECT_TRUE(Run("--limits " + nested + " --fast read").Says("n.json is nested deeper than 32"));
  // Brackets in a string are text, also after a quote escaped in it.
  good["extra"] = "\"" + deep;
  EXPECT_TRUE(Ended(Run("records import " + dir.Write("text.json", good.dump())), 0, ""));
}

// A damaged row is named and left out; a query never creates a store, nor empties a CSV.
TEST_F(RecordInput, QueriesNameWhatIsBrokenAndKeepWhatIsThere) {
  AStoredRecord();
  ASSERT_TRUE(Sql(db,
                  "INSERT INTO vx_runs (time_utc, station, operator, unit, run, outcome, "
                  "res_cap1) VALUES ('t', 's', 'o', 'u', 'r', 'done', '0.5x'); INSERT INTO "
                  "vx_records VALUES (2, '{broken')"));
  AStoredRecord();
  auto list = Run("records list");
  EXPECT_EQ(list.code, 0);
  EXPECT_TRUE(
      list.Says("record 2 is damaged (its residual of Capacitor 1 is not a number); left out"))
      << list.err;
  EXPECT_TRUE(Run("records show 2").Says("record 2 is damaged: not JSON"));
  EXPECT_EQ(list.out.find("    3  "), list.out.rfind("    3  "));  // record 3 is listed, once
  EXPECT_NE(list.out.find("    3  "), std::string::npos);
  auto to_stdout = Run("records export --csv -");
  EXPECT_EQ(std::count(to_stdout.out.begin(), to_stdout.out.end(), '\n'), 3);  // header, 1, 3
  std::istringstream rows(to_stdout.out);
  std::set<long> cells;  // every row lines up with the header
  for (std::string row; std::getline(rows, row);)
    cells.insert(std::count(row.begin(), row.end(), ','));
  EXPECT_EQ(cells.size(), 1u) << to_stdout.out;

  const std::string csv = dir.Write("runs.csv", "kept\n");
  const std::string none = dir.path() + "/no/such.sqlite";
  for (const std::string& q :
       std::vector<std::string>{"records list", "records show 1", "records export --csv " + csv}) {
    auto r = Process(dir.path(), "--records " + none + " " + q).Wait();
    EXPECT_TRUE(Ended(r, 3, "does not exist"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/no"));
  EXPECT_EQ(ReadFile(csv), "kept\n");
  // A schema table that holds no version is a store without records, not a version.
  const std::string blank = dir.path() + "/blank.sqlite";
  ASSERT_TRUE(Sql(blank, "CREATE TABLE vx_schema (version INTEGER NOT NULL)"));
  EXPECT_TRUE(Ended(Process(dir.path(), "--records " + blank + " records list").Wait(), 3,
                    "holds no records"));
  for (const char* q : {"records list --outcome bogus", "records list --since yesterday",
                        "records list --since 2026-13-45", "records list --until 2026-02-30",
                        "records list --until 2026-02-28T24:00"}) {
    auto r = Run(q);
    EXPECT_EQ(r.code, 2) << q;
    EXPECT_FALSE(r.Says("No records.")) << q;
  }
  EXPECT_EQ(Run("--json records list --since 2024-02-29T00:00:00.99 --until 2099-12-31T23:59")
                .Json()
                .size(),
            2u);
}

// A store on a read-only file system (a copy on a line's file server, say) is read as it
// stands. Mounting needs root, which the suite has; elsewhere the case is skipped, and says so.
TEST_F(RecordInput, AReadOnlyStoreIsListed) {
  AStoredRecord();
  const std::string ro = dir.path() + "/ro";
  std::filesystem::create_directories(ro);
  std::filesystem::copy_file(db, ro + "/records.sqlite");
  if (std::system(("mount --bind " + ro + " " + ro + " 2>/dev/null && mount -o remount,bind,ro " +
                   ro + " " + ro + " 2>/dev/null")
                      .c_str()) != 0) {
    GTEST_SKIP() << "a read-only mount needs root";
  }
  auto list = Process(dir.path(), "--json --records " + ro + "/records.sqlite records list").Wait();
  auto csv =
      Process(dir.path(), "--records " + ro + "/records.sqlite records export --csv -").Wait();
  std::system(("umount " + ro).c_str());
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.Json().size(), 1u);
  EXPECT_EQ(csv.code, 0) << csv.err;
}

// Labels lose what a scanner adds and keep nothing a terminal or a spreadsheet would act on.
TEST_F(RecordInput, LabelsAndCellsAreCleanWhereverTheyGo) {
  EXPECT_EQ(Run("--unit \"$(printf '  SN-7777\\r')\" --fast --sim " + state +
                " calibrate --temperature 25")
                .code,
            0);
  auto found = Run("--json records list --unit SN-7777");
  ASSERT_EQ(found.Json().size(), 1u) << found.err;
  for (const std::string& bad : std::vector<std::string>{"--station \"$(printf 'a\\nb')\"",
                                                         "--operator \"$(printf 'x\\033[31m')\"",
                                                         "--unit " + std::string(65, 'u')}) {
    EXPECT_TRUE(Ended(Run(bad + " --fast --sim " + state + " read"), 2,
                      "(a label: at most 64 characters, no control characters)"));
  }
  // Records that another program wrote as they stand.
  records::RunRecord planted = records::OpenStore(db)->List({}).back();
  planted.uid = records::NewUid();
  planted.station = "=cmd|' /C calc'!A0";
  planted.operator_name = "\x1b[2Jann";
  planted.unit = "line\r2";
  planted.run = std::string("n\0x\xff", 4);
  planted.before.clear();  // its gains before are lost
  records::OpenStore(db)->Add(planted);
  auto csv = Run("records export --csv -").out;
  EXPECT_NE(csv.find(",'=cmd|' /C calc'!A0,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",\"line\r2\",n\xEF\xBF\xBDx\xEF\xBF\xBD,"), std::string::npos);
  EXPECT_EQ(records::ValidUtf8(std::string("\xff"
                                           "a\0b\xc3\xa9",
                                           6)),
            "\xEF\xBF\xBD"
            "a\xEF\xBF\xBD"
            "b\xc3\xa9");
  EXPECT_EQ(records::ValidUtf8("\xED\x9F\xBF\xED\xA0\x80"),  // the last before a surrogate
            "\xED\x9F\xBF\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(records::ValidUtf8("\xF4\x8F\xBF\xBF\xF4\x90\x80\x80"),  // U+10FFFF, then beyond
            "\xF4\x8F\xBF\xBF\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(records::ValidUtf8(std::string("a\0b", 3)),
            "a\xEF\xBF\xBD"
            "b");
  // What a program would not have stored does not come in through an import either.
  EXPECT_TRUE(
      Ended(Run("records import " + dir.Write("planted.json", DumpJson(records::ToJson(planted)))),
            1, "its operator label holds a control character"));
  auto shown = Run("records show 2");
  EXPECT_EQ(shown.out.find('\x1b'), std::string::npos);
  EXPECT_NE(shown.out.find("?[2Jann"), std::string::npos);
}

// Passwords never show; a store is a regular file of the user's alone.
TEST_F(RecordInput, StoresKeepTheirSecretsAndTheirPlace) {
  for (const auto& [url, why] : std::vector<std::pair<std::string, std::string>>{
           {"postgresql://pw:top@secret@127.0.0.1:1/db", "holds '@' more than once"},
           {"postgresql://pw:top@secret@/db?host=/nowhere", "holds '@' more than once"},
           {"postgresql://u:hunter2@127.0.0.1:1/d@b", "cannot reach the records database"},
           {"postgresql://u@127.0.0.1:1/db?password=hunter2", "cannot reach"},
           {"postgresql://u:hunter2@127.0.0.1:1/db?sslmode=bogus", "invalid sslmode value"}}) {
    auto r = Process(dir.path(), "--records '" + url +
                                     "' --records-timeout 30 --fast calibrate --temperature 25")
                 .Wait();
    EXPECT_TRUE(Ended(r, 0, "the record could not be stored ("));
    EXPECT_TRUE(r.Says(why)) << r.err;
    EXPECT_FALSE(r.Says("\n)")) << r.err;  // the server library's own line ends are not kept
    for (const char* secret : {"top", "secret", "hunter2"})
      EXPECT_FALSE(r.Says(secret)) << url << ": " << r.err;
  }
  ASSERT_EQ(Run("--fast calibrate --temperature 25").code, 0);
  auto mode = [](const std::string& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mode & 0777;
  };
  const std::string fresh = dir.path() + "/new/records.sqlite";
  ASSERT_EQ(
      Process(dir.path(), "--records " + fresh + " --fast calibrate --temperature 25").Wait().code,
      0);
  EXPECT_EQ(mode(fresh), 0600u);
  EXPECT_EQ(mode(dir.path() + "/new"), 0700u);
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& where : {std::string("/dev/full"), fifo, dir.path()}) {
    auto r =
        Process(dir.path(), "--records " + where + " --fast calibrate --temperature 25").Wait();
    EXPECT_TRUE(Ended(r, 0, "is not a regular file"));
    EXPECT_TRUE(r.Says("it was written to " + dir.path() + "/vx58420/unstored-record-"))
        << where << r.err;
  }
}

}  // namespace vx::testing
