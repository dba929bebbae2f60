// Records as input from outside: a record or a store that anybody may have written is checked
// before anything reaches the device or a terminal; labels, dates and outcomes are what they
// say; passwords never show; files are the user's alone.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <numeric>
#include <set>
#include <sstream>
#include <thread>

#include "bench/sim_line.h"
#include "hosts/analytics/summaries_aside.h"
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
  EXPECT_EQ(records::ValidUtf8(std::string("a\0b\xff\xc3\xa9", 6)),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xc3\xa9");
  EXPECT_EQ(records::ValidUtf8("\xED\x9F\xBF\xED\xA0\x80"),  // the last before a surrogate
            "\xED\x9F\xBF\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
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

// psql's exit status for SQL run on a database, its output sent where `tail` says.
int Psql(SimFolder& f, const std::string& url, const std::string& sql,
         const std::string& tail = " >/dev/null") {
  const std::string file = f.dir.Write("q.sql", sql);
  return std::system(("psql -XAtq -v ON_ERROR_STOP=1 '" + url + "' -f " + file + tail).c_str());
}

// A station's database user needs no owner's rights once the schema is there.
TEST(RecordsOnAServer, AStationUserWithoutOwnershipStoresRecords) {
  SimFolder f;
  const std::string owner = PgUrl();
  ASSERT_EQ(Process(f.dir.path(), "--records '" + owner + "' --fast calibrate --temperature 25")
                .Wait()
                .code,
            0);
  const std::string grants =
      "DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'station') THEN "
      "CREATE ROLE station LOGIN; END IF; END$$; "
      "GRANT SELECT, INSERT, UPDATE ON vx_runs, vx_records TO station; "
      "GRANT SELECT ON vx_schema TO station; "
      "GRANT USAGE ON SEQUENCE vx_runs_id_seq TO station;";
  ASSERT_EQ(Psql(f, owner, grants), 0);
  std::string station = owner.substr(0, owner.find("&user=")) + "&user=station";
  auto r = Process(f.dir.path(), "--records '" + station +
                                     "' --unit NOT-OWNER --fast calibrate "
                                     "--temperature 25")
               .Wait();
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(r.Says("warning")) << r.err;
  EXPECT_EQ(records::OpenStore(owner)->List({"NOT-OWNER", "", "", "", 0}).size(), 1u);
}

// A database of its own on the suite's server, with the schema in it unless told otherwise.
std::string FreshDatabase(SimFolder& f, const std::string& name, bool schema = true) {
  std::string url = PgUrl();
  EXPECT_EQ(
      Psql(f, url, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE); CREATE DATABASE " + name),
      0);
  url.replace(url.find("/vx_records?"), 12, "/" + name + "?");
  if (schema) records::OpenStore(url);
  return url;
}

// A query on a database without the schema says so and creates nothing; a store opened to read
// writes nothing; a schema newer than the program's is refused, to read or to write.
TEST(RecordsOnAServer, AReaderCreatesAndWritesNothing) {
  SimFolder f;
  const std::string url = FreshDatabase(f, "vx_reader", false);
  for (const char* q : {"records list", "records show 1", "records stats"})
    EXPECT_TRUE(
        Ended(Process(f.dir.path(), "--records '" + url + "' " + q).Wait(), 3, "holds no records"))
        << q;
  EXPECT_NE(Psql(f, url, "SELECT 1 FROM vx_schema", " >/dev/null 2>&1"), 0);
  records::OpenStore(url)->Add(sim::LineRecord({}, 1));
  auto reader = records::OpenStore(url, records::Access::kRead);
  EXPECT_EQ(reader->List({}).size(), 1u);
  EXPECT_THAT(
      [&] { reader->Add(sim::LineRecord({}, 2)); },
      ::testing::ThrowsMessage<records::StoreError>(::testing::HasSubstr("read-only transaction")));
  ASSERT_EQ(Psql(f, url, "UPDATE vx_schema SET version = 99"), 0);
  for (auto access : {records::Access::kRead, records::Access::kWrite})
    EXPECT_THAT([&] { records::OpenStore(url, access); },
                ::testing::ThrowsMessage<records::StoreError>(
                    ::testing::HasSubstr("schema version 99, newer than this program's")));
}

// A scan its taker breaks off ends at once, and one the server stops sending at the limit; a value
// with quotes in it is a value, not SQL; a column whose type someone changed is named, not read as
// something else.
TEST(RecordsOnAServer, AScanEndsWhenItsTakerOrTheServerStopsAndQuotesAreValues) {
  SimFolder f;
  const std::string url = FreshDatabase(f, "vx_broken_off");
  std::vector<records::RunRecord> rs;
  for (int i = 1; i <= 300; ++i) {
    rs.push_back(sim::LineRecord({}, i));
    rs.back().operator_name.resize(40000, 'o');  // more than the socket and libpq hold
  }
  rs[299].outcome = "O'Neil\\'; DROP TABLE vx_runs; --";
  records::OpenStore(url)->AddAll(rs);
  // Read by two connections, sixteen ids at a time in turn: every row once, in order.
  std::vector<std::int64_t> ids, all(300);
  std::iota(all.begin(), all.end(), 1);
  const OpenAnother another = SecondReader(url);
  ASSERT_TRUE(another);
  int opened = 0;
  EachSummaryInRanges(
      *records::OpenStore(url, records::Access::kRead), {},
      [&](const records::Summary& s) { ids.push_back(s.id); }, {},
      [&] {
        ++opened;
        return another();
      },
      16);
  EXPECT_EQ(ids, all);
  EXPECT_EQ(opened, 1);
  int taken = 0, backend = 0;
  const auto take = [&](const records::Summary& s) { taken = ++taken == 10 ? throw 1 : int(s.id); };
  // Broken off, the connection is given up: the server ends the scan as it closes.
  auto reader = records::OpenStore(url, records::Access::kRead);
  const auto given_up =
      ::testing::ThrowsMessage<records::StoreError>(::testing::HasSubstr("was given up"));
  EXPECT_THROW(reader->EachSummary({}, take, {}), int);
  EXPECT_THAT([&] { reader->EachSummary({}, take, {}); }, given_up);
  reader.reset();  // until it closes, its server holds the table for the scan
  records::OpenStore(url)->EachSummary({"", "", "", rs[299].outcome}, take, {});
  EXPECT_EQ(taken, 300);
  // A server that stops sending in the middle of a scan: it ends at the limit, asleep meanwhile.
  records::SetWaitLimit(std::chrono::seconds(1));
  const auto stop = [&](const records::Summary& s) {
    if (s.id != 10 || backend > 0) return;  // once, also when the check runs it again
    Psql(f, url,
         "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND query "
         "LIKE 'COPY%' ORDER BY backend_start DESC LIMIT 1",
         " > " + f.Path("pid"));
    if ((backend = std::atoi(ReadFile(f.Path("pid")).c_str())) > 0) ::kill(backend, SIGSTOP);
  };
  EXPECT_THAT([&] { records::OpenStore(url, records::Access::kRead)->EachSummary({}, stop, {}); },
              ::testing::ThrowsMessage<records::StoreError>(
                  ::testing::HasSubstr("did not answer within 1 s")));
  if (backend > 0) ::kill(backend, SIGCONT);
  records::SetWaitLimit(std::chrono::seconds(10));
  ASSERT_EQ(Psql(f, url, "ALTER TABLE vx_runs ALTER res_cap1 TYPE numeric"), 0);
  EXPECT_TRUE(Ended(Process(f.dir.path(), "--records '" + url + "' records stats").Wait(), 3,
                    "a column is of another type than the schema's (type 1700)"));
  reader = records::OpenStore(url, records::Access::kRead);
  EXPECT_THROW(reader->EachSummary({}, take, {}), records::StoreError);
  EXPECT_THAT([&] { reader->EachSummary({}, take, {}); }, given_up);
}

// Another session holding the table: each wait for it ends at the limit or at a signal, the
// record kept in a file, and nothing waits behind the lock after that.
TEST(RecordsOnAServer, ALockedTableHoldsARunNoLongerThanItsLimit) {
  SimFolder f;
  const std::string url = FreshDatabase(f, "vx_locked");
  ASSERT_EQ(Psql(f, url,
                 "BEGIN; LOCK TABLE vx_runs IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(8); COMMIT;",
                 " >/dev/null 2>&1 &"),
            0);
  const std::string held = f.dir.Write("held.sql",
                                       "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid "
                                       "= l.relation WHERE c.relname = 'vx_runs' AND l.granted "
                                       "AND l.mode = 'AccessExclusiveLock'");
  const std::string granted = "psql -XAtq '" + url + "' -f " + held + " | grep -qx 1";
  for (int i = 0; i < 100 && std::system(granted.c_str()) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string run = "--records '" + url + "' --fast calibrate --temperature 25";
  auto t = std::chrono::steady_clock::now();
  auto r = Process(f.dir.path(), "--records-timeout 1 " + run).Wait();
  EXPECT_LT(std::chrono::steady_clock::now() - t, std::chrono::seconds(4));
  EXPECT_TRUE(Ended(r, 0, "did not answer within 1 s"));
  EXPECT_TRUE(r.Says("it was written to")) << r.err;
  Process stopped(f.dir.path(), run);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  t = std::chrono::steady_clock::now();
  kill(stopped.pid(), SIGTERM);
  r = stopped.Wait();
  EXPECT_LT(std::chrono::steady_clock::now() - t, std::chrono::seconds(1));
  EXPECT_TRUE(Ended(r, 130, "it was written to"));
}

}  // namespace vx::testing
