#include "platform/kernel/registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/folder_aliases.h"
#include "platform/base/state_root.h"
#include "platform/base/text.h"
#include "platform/base/thread_annotations.h"

namespace {

// The layout of the database; a file whose tables differ is treated as damaged.
constexpr const char* kTables[][2] = {
    {"meta", "CREATE TABLE meta(name TEXT PRIMARY KEY, value TEXT NOT NULL)"},
    {"keys",
     "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, name TEXT NOT NULL, "
     "folded TEXT NOT NULL, security BLOB NOT NULL, UNIQUE(parent, folded))"},
    {"reg_values",
     "CREATE TABLE reg_values(key INTEGER NOT NULL, name TEXT NOT NULL, folded TEXT NOT NULL, "
     "type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, folded))"},
};
constexpr const char* kFormat = "1";

struct Hive {
  HKEY handle;
  sqlite3_int64 id;
  const char* name;
};
constexpr Hive kHives[] = {
    {HKEY_CLASSES_ROOT, 1, "HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, 2, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, 3, "HKEY_LOCAL_MACHINE"},
};

constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A failed database step, carried to the public call that turns it into its code.
struct RegistryError {
  LSTATUS code;
};

[[noreturn]] void Throw(LSTATUS code) { throw RegistryError{code}; }

LSTATUS CodeFromSqlite(int result) {
  switch (result & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
      return ERROR_REGISTRY_CORRUPT;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_LOCK_VIOLATION;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

std::string Fold(std::string_view ansi) {
  // Plain ASCII, as the program's own key and value names are, folds in place; every
  // name of every call is folded.
  if (std::all_of(ansi.begin(), ansi.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string folded(ansi);
    for (char& c : folded) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return folded;
  }
  return platform::WideToUtf8(platform::UpperCase(platform::AnsiToWide(ansi)));
}

class Database;

// The text of a statement, fixed when the program is compiled (the constructor runs
// only then): its address names the prepared statement in the database's cache for
// the life of the program, so that finding it costs no comparison of texts.
class Sql {
 public:
  consteval Sql(const char* text) : text_(text) {}
  const char* text() const { return text_; }

 private:
  const char* text_;
};

// A prepared statement taken from the database's cache; reset when it goes away.
class Query {
 public:
  Query(Database& database, Sql sql);
  ~Query() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& Bind(int index, sqlite3_int64 value) {
    Check(sqlite3_bind_int64(statement_, index, value));
    return *this;
  }
  // Bound where it is, not copied: the text must outlive the query (a string named
  // before it). A temporary would be gone before the step, so it does not compile.
  Query& Bind(int index, const std::string& text) { return BindText(index, text, SQLITE_STATIC); }
  Query& Bind(int index, std::string&& text) = delete;
  // Copied, for a text without a lasting home.
  Query& Bind(int index, std::string_view text) { return BindText(index, text, SQLITE_TRANSIENT); }
  Query& BindBlob(int index, const void* data, size_t size) {
    // A zero-length blob still binds as a blob, never as NULL.
    Check(sqlite3_bind_blob(statement_, index, size ? data : "", static_cast<int>(size), SQLITE_TRANSIENT));
    return *this;
  }
  // True while there is a row.
  bool Step();
  void Run() {
    while (Step()) {
    }
  }
  sqlite3_int64 Int(int column) { return sqlite3_column_int64(statement_, column); }
  // Names are kept as UTF-8 and handed out in the 8-bit code page.
  std::string Name(int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text ? platform::Utf8ToAnsi(std::string_view(text, sqlite3_column_bytes(statement_, column)))
                : std::string();
  }
  bool IsNull(int column) { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  // The bytes where SQLite keeps them: valid until the next step or the query's end.
  std::span<const BYTE> Blob(int column) {
    const auto* data = static_cast<const BYTE*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return data ? std::span<const BYTE>(data, static_cast<size_t>(size)) : std::span<const BYTE>();
  }

 private:
  Query& BindText(int index, std::string_view text, sqlite3_destructor_type keep) {
    Check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), keep));
    return *this;
  }
  void Check(int result);
  Database& database_;
  sqlite3_stmt* statement_;
};

constexpr char kStoreName[] = "the registry store";

// Why the opened store file is not to be used: not a plain file, not private to the
// user, or larger than a store of settings can be (its check would read it all).
std::string StoreFileProblem(int fd, const std::filesystem::path& path) {
  // Appended in place: g++ 12 misreads a chain of + on a short first string as an
  // overrun (-Warray-bounds).
  std::string named = kStoreName;
  named.append(" \"").append(path.string()).append("\"");
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    return named + " is not a plain file; restore it from a backup";
  if (std::string problem = platform::PrivateStatusProblem(status, path, kStoreName); !problem.empty())
    return problem;
  if (status.st_size > static_cast<off_t>(platform::registry::kMaxDatabaseSize)) {
    return named + " is larger than a registry store can be (" +
           std::to_string(platform::registry::kMaxDatabaseSize / (std::int64_t{1024} * 1024)) +
           " MiB); restore it from a backup";
  }
  return {};
}

class Database {
 public:
  ~Database() { Close(); }

  // Opens the file under the state root, creating and seeding it when it is new.
  LSTATUS Open() {
    if (damaged_) {
      // Damage seen in the middle of the work closes the file for good.
      Close();
      return ERROR_REGISTRY_CORRUPT;
    }
    if (db_) return ERROR_SUCCESS;
    std::filesystem::path path = platform::registry::DatabasePath();
    if (path.empty()) return ERROR_CANTOPEN;
    // Made 0600 when new; it holds the settings, so it is never reached through a link
    // and is taken only when it is the user's own.
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) {
      problem_ = errno == ELOOP ? platform::PrivatePathProblem(path, kStoreName) : std::string();
      return ERROR_CANTOPEN;
    }
    problem_ = StoreFileProblem(fd, path);
    ::close(fd);
    if (!problem_.empty()) return ERROR_ACCESS_DENIED;
    int result = sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (result != SQLITE_OK) {
      Close();
      return CodeFromSqlite(result);
    }
    sqlite3_busy_timeout(db_, 10000);
    try {
      Exec("PRAGMA journal_mode=WAL");
      Exec("PRAGMA synchronous=NORMAL");
      CheckIntegrity();
      PrepareSchema();
    } catch (const RegistryError& error) {
      if (error.code == ERROR_REGISTRY_CORRUPT) damaged_ = true;
      Close();
      return error.code;
    }
    return ERROR_SUCCESS;
  }

  void Close() {
    // Closing rolls back a read left open.
    sharedRead_ = false;
    knownPath_.reset();
    walIndex_ = nullptr;
    walIndexLooked_ = false;
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    statements_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }

  // A read transaction for a call. A read leaves its transaction open for the reads
  // that follow (opening a key and querying it are two calls): the next takes it over
  // only when no one, in any process, has committed since it began, which the
  // WAL-index header in shared memory tells (every commit changes it), so each call
  // still sees every write made before it. Read before the transaction begins, the
  // header can only be older than the transaction's view, never newer.
  void BeginRead() {
    WalHeader now{};
    const bool seen = ReadWalHeader(now);
    if (sharedRead_) {
      if (seen && sharedReadSeen_ && now == sharedReadHeader_) return;
      EndRead();
    }
    Run(Sql("BEGIN"));
    sharedRead_ = true;
    sharedReadSeen_ = seen;
    sharedReadHeader_ = now;
  }

  // True when the read left open has become a write transaction for the call, which
  // saves ending it and beginning anew: no one, in any process, has committed since it
  // began, so it sees the latest state, and the write lock was free. Otherwise the
  // read is ended and nothing is open.
  bool AdoptReadForWrite() {
    if (!sharedRead_) return false;
    WalHeader now{};
    if (ReadWalHeader(now) && sharedReadSeen_ && now == sharedReadHeader_) {
      // A write that changes nothing takes the write lock now; busy when another
      // writer holds it (a transaction that began as a read does not wait for it).
      sqlite3_stmt* lock = Statement(Sql("DELETE FROM meta WHERE 0"));
      const int result = sqlite3_step(lock);
      sqlite3_reset(lock);
      if (result == SQLITE_DONE) {
        sharedRead_ = false;
        return true;
      }
    }
    EndRead();
    return false;
  }

  // The key a path from From led to when it was last walked in a read, if no one, in
  // any process, has committed between the start of that read and the start of the
  // one open now (the WAL-index header tells, as for BeginRead): the same key is then
  // found again without a statement. Path is the folded names joined by backslashes.
  std::optional<sqlite3_int64> KnownPath(sqlite3_int64 from, std::string_view path) const {
    if (!knownPath_ || !sharedRead_ || !sharedReadSeen_ || knownPath_->header != sharedReadHeader_ ||
        knownPath_->from != from || knownPath_->path != path) {
      return std::nullopt;
    }
    return knownPath_->id;
  }
  void RememberPath(sqlite3_int64 from, std::string path, sqlite3_int64 id) {
    if (sharedRead_ && sharedReadSeen_) knownPath_ = KnownKey{from, std::move(path), id, sharedReadHeader_};
  }

  // Ends the read transaction left open, if any; never raises (a failed end of a read
  // loses nothing, and the file's damage shows at the next step).
  void EndRead() {
    if (!sharedRead_) return;
    sharedRead_ = false;
    for (const Sql sql : {Sql("COMMIT"), Sql("ROLLBACK")}) {
      sqlite3_stmt* statement = nullptr;
      try {
        statement = Statement(sql);
      } catch (const RegistryError&) {
        continue;  // cannot even be prepared: try the other way out
      }
      const int result = sqlite3_step(statement);
      sqlite3_reset(statement);
      if (result == SQLITE_DONE || sqlite3_get_autocommit(db_)) return;
    }
  }

  // Forgets a damaged or refused file, so that the next Open looks again.
  void Reset() {
    Close();
    damaged_ = false;
    problem_.clear();
  }

  const std::string& problem() const { return problem_; }

  void Exec(const char* sql) {
    char* message = nullptr;
    int result = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    Check(result);
  }

  // A statement that returns no rows, kept prepared: transactions begin and end on
  // every call.
  void Run(Sql sql) {
    sqlite3_stmt* statement = Statement(sql);
    const int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    Check(result);
  }

  void Check(int result) {
    if (result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE) return;
    LSTATUS code = CodeFromSqlite(result);
    if (code == ERROR_REGISTRY_CORRUPT) damaged_ = true;
    Throw(code);
  }

  bool damaged() const { return damaged_; }

  sqlite3_stmt* Statement(Sql sql) {
    auto found = statements_.find(sql.text());
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v3(db_, sql.text(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr));
    statements_.emplace(sql.text(), statement);
    return statement;
  }

 private:
  // Both copies of the WAL-index header (SQLite writes the second, then the first),
  // read as words: the shared memory is mapped at a page boundary.
  static constexpr std::size_t kHeaderWords = 96 / sizeof(std::uint64_t);
  using WalHeader = std::array<std::uint64_t, kHeaderWords>;

  // False when the header cannot be seen or a writer is between its two copies.
  bool ReadWalHeader(WalHeader& header) {
    if (!walIndexLooked_) MapWalIndex();
    if (walIndex_ == nullptr) return false;
    std::atomic_thread_fence(std::memory_order_acquire);
    for (std::size_t i = 0; i < header.size(); ++i) header[i] = walIndex_[i];
    std::atomic_thread_fence(std::memory_order_acquire);
    return std::equal(header.begin(), header.begin() + kHeaderWords / 2, header.begin() + kHeaderWords / 2);
  }

  // SQLite's own mapping of the shared memory, through its file's methods (a second
  // open of the file would drop this process's locks on it when closed).
  void MapWalIndex() {
    walIndexLooked_ = true;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
        file->pMethods == nullptr || file->pMethods->iVersion < 2 || file->pMethods->xShmMap == nullptr) {
      return;
    }
    volatile void* region = nullptr;
    constexpr int kRegionSize = 32 * 1024;
    if (file->pMethods->xShmMap(file, 0, kRegionSize, 0, &region) == SQLITE_OK && region != nullptr) {
      walIndex_ = static_cast<const volatile std::uint64_t*>(region);
    }
  }

  void CheckIntegrity() {
    Query check(*this, "PRAGMA quick_check");
    if (!check.Step() || check.Name(0) != "ok") Throw(ERROR_REGISTRY_CORRUPT);
  }

  void PrepareSchema();

  sqlite3* db_ = nullptr;
  bool damaged_ = false;
  // Why the file was refused at the last open.
  std::string problem_;
  // By the address of the statement's literal (two equal literals may be two entries).
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
  // The read transaction left open, and the header seen before it began.
  bool sharedRead_ = false;
  bool sharedReadSeen_ = false;
  WalHeader sharedReadHeader_{};
  struct KnownKey {
    sqlite3_int64 from;
    std::string path;
    sqlite3_int64 id;
    WalHeader header;
  };
  std::optional<KnownKey> knownPath_;
  const volatile std::uint64_t* walIndex_ = nullptr;
  bool walIndexLooked_ = false;
};

Query::Query(Database& database, Sql sql) : database_(database), statement_(database.Statement(sql)) {}

bool Query::Step() {
  int result = sqlite3_step(statement_);
  database_.Check(result);
  return result == SQLITE_ROW;
}

void Query::Check(int result) { database_.Check(result); }

// One transaction; rolled back unless committed.
class Transaction {
 public:
  Transaction(Database& database, bool write) : database_(database) {
    database_.Run(write ? Sql("BEGIN IMMEDIATE") : Sql("BEGIN"));
  }
  // Takes over the transaction the database has open (see AdoptReadForWrite).
  struct Open {};
  Transaction(Database& database, Open /*open*/) : database_(database) {}
  ~Transaction() {
    if (!done_) Rollback();
  }
  void Commit() {
    database_.Run(Sql("COMMIT"));
    done_ = true;
  }

 private:
  void Rollback() {
    try {
      database_.Run(Sql("ROLLBACK"));
    } catch (const RegistryError&) {
      // A failed step may already have ended the transaction.
    }
  }
  Database& database_;
  bool done_ = false;
};

// Key operations inside a transaction.
std::optional<sqlite3_int64> FindChild(Database& db, sqlite3_int64 parent, std::string_view name) {
  const std::string folded = Fold(name);
  Query query(db, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
  query.Bind(1, parent).Bind(2, folded);
  if (!query.Step()) return std::nullopt;
  return query.Int(0);
}

bool KeyExists(Database& db, sqlite3_int64 id) {
  Query query(db, "SELECT 1 FROM keys WHERE id = ?1");
  query.Bind(1, id);
  return query.Step();
}

sqlite3_int64 AddChild(Database& db, sqlite3_int64 parent, std::string_view name,
                       const std::vector<BYTE>& security) {
  const std::string utf8 = platform::AnsiToUtf8(name);
  const std::string folded = Fold(name);
  Query insert(db, "INSERT INTO keys(parent, name, folded, security) VALUES(?1, ?2, ?3, ?4) RETURNING id");
  insert.Bind(1, parent).Bind(2, utf8).Bind(3, folded);
  insert.BindBlob(4, security.data(), security.size());
  if (!insert.Step()) Throw(ERROR_REGISTRY_IO_FAILED);
  sqlite3_int64 id = insert.Int(0);
  insert.Run();
  return id;
}

void PutValue(Database& db, sqlite3_int64 key, std::string_view name, DWORD type, const BYTE* data,
              DWORD size) {
  const std::string utf8 = platform::AnsiToUtf8(name);
  const std::string folded = Fold(name);
  Query put(db,
            "INSERT INTO reg_values(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT(key, folded) DO UPDATE SET name = excluded.name, type = excluded.type, data = "
            "excluded.data");
  put.Bind(1, key).Bind(2, utf8).Bind(3, folded).Bind(4, sqlite3_int64(type));
  put.BindBlob(5, data, size);
  put.Run();
}

// Splits a key path into its names, which point into Path. A single trailing backslash
// is allowed; an empty name inside the path is not.
std::optional<std::vector<std::string_view>> SplitPath(const char* path, bool allowLeadingBackslash) {
  std::vector<std::string_view> names;
  if (!path) return names;
  std::string_view rest(path);
  if (!rest.empty() && rest.front() == '\\') {
    if (!allowLeadingBackslash) return std::nullopt;
    rest.remove_prefix(1);
  }
  if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
  if (rest.empty()) return names;
  names.reserve(static_cast<size_t>(std::count(rest.begin(), rest.end(), '\\')) + 1);
  for (;;) {
    size_t slash = rest.find('\\');
    std::string_view name = rest.substr(0, slash);
    if (name.empty()) return std::nullopt;
    names.push_back(name);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return names;
}

std::string SeedFolder(const char* name, const char* xdgVariable, const char* homeFallback) {
  std::filesystem::path folder;
  const char* pellixHome = std::getenv("PELLIX_HOME");
  if (pellixHome && *pellixHome) {
    // A private state root keeps every folder of the program inside it.
    folder = platform::StateFolder(name);
  } else if (const char* xdg = std::getenv(xdgVariable); xdg && *xdg) {
    folder = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    folder = std::filesystem::path(home) / homeFallback;
  }
  std::string ansi;
  return platform::GivenFolderToAnsiName(folder.string(), ansi) ? ansi : std::string();
}

void Database::PrepareSchema() {
  Transaction transaction(*this, true);
  Query count(*this, "SELECT count(*) FROM sqlite_master");
  count.Step();
  bool fresh = count.Int(0) == 0;
  count.Run();
  if (fresh) {
    for (const auto& table : kTables) Exec(table[1]);
    Query format(*this, "INSERT INTO meta(name, value) VALUES('format', ?1)");
    format.Bind(1, std::string_view(kFormat)).Run();
    for (const Hive& hive : kHives) {
      const std::string folded = Fold(hive.name);
      const std::vector<BYTE> security = platform::DefaultSecurity(KEY_ALL_ACCESS);
      Query add(*this, "INSERT INTO keys(id, parent, name, folded, security) VALUES(?1, 0, ?2, ?3, ?4)");
      add.Bind(1, hive.id).Bind(2, std::string_view(hive.name)).Bind(3, folded);
      add.BindBlob(4, security.data(), security.size()).Run();
    }
    sqlite3_int64 key = 2;
    const std::vector<std::string_view> path = *SplitPath(kShellFolders, false);
    for (const std::string_view name : path) {
      key = AddChild(*this, key, name, platform::DefaultSecurity(KEY_ALL_ACCESS));
    }
    for (auto [valueName, folder] :
         {std::pair{"AppData", SeedFolder("AppData", "XDG_DATA_HOME", ".local/share")},
          std::pair{"Desktop", SeedFolder("Desktop", "XDG_DESKTOP_DIR", "Desktop")}}) {
      PutValue(*this, key, valueName, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
               static_cast<DWORD>(folder.size() + 1));
    }
  } else {
    for (const auto& table : kTables) {
      Query schema(*this, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1");
      schema.Bind(1, std::string_view(table[0]));
      if (!schema.Step() || schema.Name(0) != table[1]) Throw(ERROR_REGISTRY_CORRUPT);
    }
    Query format(*this, "SELECT value FROM meta WHERE name = 'format'");
    if (!format.Step() || format.Name(0) != kFormat) Throw(ERROR_REGISTRY_CORRUPT);
    for (const Hive& hive : kHives) {
      if (!KeyExists(*this, hive.id)) Throw(ERROR_REGISTRY_CORRUPT);
    }
  }
  transaction.Commit();
}

bool IsHive(sqlite3_int64 id) { return id >= kHives[0].id && id <= kHives[2].id; }

struct OpenKey {
  sqlite3_int64 id;
  REGSAM access;
};

struct Registry {
  platform::Mutex lock;
  Database database GUARDED_BY(lock);
  std::map<HKEY, OpenKey> keys GUARDED_BY(lock);
  HKEY next GUARDED_BY(lock) = 0x10;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

REGSAM MapAccess(REGSAM access) {
  REGSAM mapped = access & KEY_ALL_ACCESS;
  if (access & (GENERIC_ALL | MAXIMUM_ALLOWED)) mapped |= KEY_ALL_ACCESS;
  if (access & GENERIC_READ) mapped |= KEY_READ;
  if (access & GENERIC_WRITE) mapped |= KEY_WRITE;
  return mapped;
}

// Runs one registry call: the database open, a handle looked up and the transaction
// around it; every failure becomes the call's code. The call holds the registry's
// lock from its making to its end.
class Call {
 public:
  explicit Call(std::string_view operation) : registry_(TheRegistry()), guard_(registry_.lock) {
    DWORD saved = GetLastError();
    if (platform::faults::ShouldFail(operation)) status_ = static_cast<LSTATUS>(GetLastError());
    SetLastError(saved);
    if (status_ == ERROR_SUCCESS) status_ = db().Open();
  }

  // With no key open, no call follows that could share the read.
  ~Call() {
    registry_.lock.AssertHeld();
    if (registry_.keys.empty()) db().EndRead();
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  bool ok() const { return status_ == ERROR_SUCCESS; }
  LSTATUS status() const { return status_; }
  Database& db() {
    registry_.lock.AssertHeld();
    return registry_.database;
  }

  // The open key behind a handle, checked for the access the call needs and that it
  // is still there.
  OpenKey Key(HKEY key, REGSAM needed) {
    const OpenKey open = Handle(key, needed);
    if (!IsHive(open.id) && !KeyExists(db(), open.id)) Throw(ERROR_KEY_DELETED);
    return open;
  }

  // As Key, for a call whose own statement finds out whether the key is still there.
  OpenKey Handle(HKEY key, REGSAM needed) {
    for (const Hive& hive : kHives) {
      if (hive.handle == key) return OpenKey{hive.id, KEY_ALL_ACCESS};
    }
    registry_.lock.AssertHeld();
    auto found = registry_.keys.find(key);
    if (found == registry_.keys.end()) Throw(ERROR_INVALID_HANDLE);
    if ((found->second.access & needed) != needed) Throw(ERROR_ACCESS_DENIED);
    return found->second;
  }

  HKEY NewHandle(sqlite3_int64 id, REGSAM access) {
    registry_.lock.AssertHeld();
    while (registry_.keys.count(registry_.next) != 0 || registry_.next >= 0x80000000u) {
      registry_.next = registry_.next >= 0x80000000u ? 0x10 : registry_.next + 4;
    }
    HKEY handle = registry_.next;
    registry_.next += 4;
    registry_.keys[handle] = OpenKey{id, MapAccess(access)};
    return handle;
  }

  // Runs Body in a transaction and answers its code. A read's transaction stays open
  // for the next call while a key is open (see Database::BeginRead); a write takes it
  // over when it can (Database::AdoptReadForWrite), else ends it.
  template <typename Body>
  LSTATUS Run(bool write, Body body) {
    if (!ok()) return status_;
    try {
      if (!write) {
        db().BeginRead();
        return body();
      }
      std::optional<Transaction> transaction;
      if (db().AdoptReadForWrite()) {
        transaction.emplace(db(), Transaction::Open{});
      } else {
        transaction.emplace(db(), true);
      }
      const LSTATUS result = body();
      if (result == ERROR_SUCCESS) transaction->Commit();
      return result;
    } catch (const RegistryError& error) {
      db().EndRead();
      return error.code;
    }
  }

 private:
  Registry& registry_;
  const platform::MutexLock guard_;
  LSTATUS status_ = ERROR_SUCCESS;
};

// Walks a path from a key; nullopt when a name is missing.
std::optional<sqlite3_int64> Walk(Database& db, sqlite3_int64 from,
                                  const std::vector<std::string_view>& names) {
  sqlite3_int64 id = from;
  for (const std::string_view name : names) {
    auto child = FindChild(db, id, name);
    if (!child) return std::nullopt;
    id = *child;
  }
  return id;
}

// The key at a path from an open key, in a read transaction of its own;
// ERROR_FILE_NOT_FOUND when a name is missing. The program opens the same keys again
// and again: a path found before is taken as it was while nothing has changed since.
LSTATUS FindPath(Call& call, HKEY key, const std::vector<std::string_view>& names, sqlite3_int64& id) {
  return call.Run(false, [&] {
    const sqlite3_int64 from = call.Key(key, 0).id;
    std::string path;
    for (const std::string_view name : names) path.append(Fold(name)).push_back('\\');
    if (const std::optional<sqlite3_int64> known = call.db().KnownPath(from, path)) {
      id = *known;
      return LSTATUS(ERROR_SUCCESS);
    }
    auto found = Walk(call.db(), from, names);
    if (!found) return LSTATUS(ERROR_FILE_NOT_FOUND);
    id = *found;
    call.db().RememberPath(from, std::move(path), id);
    return LSTATUS(ERROR_SUCCESS);
  });
}

// A value of a key, read where SQLite keeps it. One statement finds the key and the
// value: a key that is gone raises ERROR_KEY_DELETED, as Call::Key would.
class ValueQuery {
 public:
  ValueQuery(Database& db, sqlite3_int64 key, const char* name)
      : folded_(Fold(name ? name : "")),
        query_(db,
               "SELECT reg_values.type, reg_values.data FROM keys LEFT JOIN reg_values "
               "ON reg_values.key = keys.id AND reg_values.folded = ?2 WHERE keys.id = ?1") {
    query_.Bind(1, key).Bind(2, folded_);
    if (!query_.Step()) Throw(ERROR_KEY_DELETED);
  }
  bool found() { return !query_.IsNull(0); }
  DWORD type() { return static_cast<DWORD>(query_.Int(0)); }
  std::span<const BYTE> data() { return query_.Blob(1); }

 private:
  const std::string folded_;  // bound by the query, so made before it
  Query query_;
};

// Puts data into a caller's buffer with the size probe and ERROR_MORE_DATA rules.
LSTATUS PutData(std::span<const BYTE> data, BYTE* buffer, DWORD* size) {
  if (!size) return ERROR_SUCCESS;
  DWORD needed = static_cast<DWORD>(data.size());
  if (!buffer) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed) std::memcpy(buffer, data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

// Puts a name into a caller's buffer whose size counts characters; out: without the zero.
LSTATUS PutName(const std::string& text, char* buffer, DWORD* size) {
  if (!buffer || !size) return ERROR_INVALID_PARAMETER;
  if (*size <= text.size()) return ERROR_MORE_DATA;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *size = static_cast<DWORD>(text.size());
  return ERROR_SUCCESS;
}

std::vector<sqlite3_int64> Subtree(Database& db, sqlite3_int64 root) {
  // UNION (not UNION ALL) ends even on a damaged file whose parents form a loop.
  Query query(
      db,
      "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) "
      "SELECT id FROM sub");
  query.Bind(1, root);
  std::vector<sqlite3_int64> ids;
  while (query.Step()) ids.push_back(query.Int(0));
  return ids;
}

void RemoveKeys(Database& db, const std::vector<sqlite3_int64>& ids, bool keepFirst) {
  for (size_t i = 0; i < ids.size(); ++i) {
    Query values(db, "DELETE FROM reg_values WHERE key = ?1");
    values.Bind(1, ids[i]).Run();
    if (i == 0 && keepFirst) continue;
    Query key(db, "DELETE FROM keys WHERE id = ?1");
    key.Bind(1, ids[i]).Run();
  }
}

std::vector<BYTE> StoredSecurity(Database& db, sqlite3_int64 key) {
  Query query(db, "SELECT security FROM keys WHERE id = ?1");
  query.Bind(1, key);
  if (!query.Step()) Throw(ERROR_KEY_DELETED);
  const std::span<const BYTE> stored = query.Blob(0);
  std::vector<BYTE> security(stored.begin(), stored.end());
  if (!platform::IsValidSelfRelative(security.data(), security.size())) Throw(ERROR_REGISTRY_CORRUPT);
  return security;
}

// The parts of a self-relative descriptor, as buffers an absolute descriptor can point at.
struct AbsoluteParts {
  SECURITY_DESCRIPTOR header{};
  std::vector<BYTE> dacl, sacl, owner, group;
};

AbsoluteParts Unpack(std::vector<BYTE>& relative) {
  AbsoluteParts parts;
  DWORD headerSize = 0, daclSize = 0, saclSize = 0, ownerSize = 0, groupSize = 0;
  MakeAbsoluteSD(relative.data(), nullptr, &headerSize, nullptr, &daclSize, nullptr, &saclSize, nullptr,
                 &ownerSize, nullptr, &groupSize);
  parts.dacl.resize(daclSize);
  parts.sacl.resize(saclSize);
  parts.owner.resize(ownerSize);
  parts.group.resize(groupSize);
  headerSize = sizeof parts.header;
  if (!MakeAbsoluteSD(relative.data(), &parts.header, &headerSize, reinterpret_cast<PACL>(parts.dacl.data()),
                      &daclSize, reinterpret_cast<PACL>(parts.sacl.data()), &saclSize, parts.owner.data(),
                      &ownerSize, parts.group.data(), &groupSize)) {
    Throw(ERROR_REGISTRY_CORRUPT);
  }
  return parts;
}

// The stored descriptor cut down to the parts that Info asks for.
std::vector<BYTE> SelectParts(std::vector<BYTE> stored, SECURITY_INFORMATION info) {
  AbsoluteParts parts = Unpack(stored);
  if (!(info & OWNER_SECURITY_INFORMATION)) parts.header.Owner = nullptr;
  if (!(info & GROUP_SECURITY_INFORMATION)) parts.header.Group = nullptr;
  if (!(info & (SACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION))) {
    parts.header.Sacl = nullptr;
    parts.header.Control &= static_cast<SECURITY_DESCRIPTOR_CONTROL>(~SE_SACL_PRESENT);
  }
  if (!(info & DACL_SECURITY_INFORMATION)) {
    parts.header.Dacl = nullptr;
    parts.header.Control &= static_cast<SECURITY_DESCRIPTOR_CONTROL>(~SE_DACL_PRESENT);
  }
  return platform::SelfRelativeCopy(&parts.header);
}

// The stored descriptor with the parts that Info names taken from Update.
std::vector<BYTE> MergeParts(std::vector<BYTE> stored, SECURITY_INFORMATION info,
                             PSECURITY_DESCRIPTOR update) {
  std::vector<BYTE> incoming = platform::SelfRelativeCopy(update);
  if (incoming.empty()) Throw(ERROR_INVALID_PARAMETER);
  AbsoluteParts base = Unpack(stored);
  AbsoluteParts from = Unpack(incoming);
  auto take = [&](SECURITY_DESCRIPTOR_CONTROL flags) {
    base.header.Control = static_cast<SECURITY_DESCRIPTOR_CONTROL>((base.header.Control & ~flags) |
                                                                   (from.header.Control & flags));
  };
  if (info & OWNER_SECURITY_INFORMATION) {
    base.header.Owner = from.header.Owner;
    take(SE_OWNER_DEFAULTED);
  }
  if (info & GROUP_SECURITY_INFORMATION) {
    base.header.Group = from.header.Group;
    take(SE_GROUP_DEFAULTED);
  }
  if (info & (SACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION)) {
    base.header.Sacl = from.header.Sacl;
    take(SE_SACL_PRESENT | SE_SACL_DEFAULTED);
  }
  if (info & DACL_SECURITY_INFORMATION) {
    base.header.Dacl = from.header.Dacl;
    take(SE_DACL_PRESENT | SE_DACL_DEFAULTED);
  }
  return platform::SelfRelativeCopy(&base.header);
}

void StoreSecurity(Database& db, sqlite3_int64 key, const std::vector<BYTE>& security) {
  Query update(db, "UPDATE keys SET security = ?2 WHERE id = ?1");
  update.Bind(1, key).BindBlob(2, security.data(), security.size()).Run();
}

}  // namespace

LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* /*className*/, DWORD /*options*/,
                        REGSAM access, const SECURITY_ATTRIBUTES* security, HKEY* result,
                        DWORD* disposition) {
  if (!result || reserved != 0) return ERROR_INVALID_PARAMETER;
  auto names = SplitPath(subKey, false);
  if (!names) return ERROR_BAD_PATHNAME;
  std::vector<BYTE> descriptor;
  if (security && security->lpSecurityDescriptor) {
    descriptor = platform::SelfRelativeCopy(security->lpSecurityDescriptor);
    if (descriptor.empty()) return ERROR_INVALID_PARAMETER;
  }
  Call call("RegCreateKeyExA");
  sqlite3_int64 id = 0;
  bool created = false;
  // Mostly the key is there already: a read finds it without waiting for the write lock
  // (nor making the default descriptor). When it is not, the write looks again.
  LSTATUS status = FindPath(call, key, *names, id);
  if (status == ERROR_FILE_NOT_FOUND) {
    if (descriptor.empty()) descriptor = platform::DefaultSecurity(KEY_ALL_ACCESS);
    if (descriptor.empty()) return ERROR_INVALID_PARAMETER;
    status = call.Run(true, [&] {
      OpenKey parent = call.Key(key, 0);
      id = parent.id;
      for (const std::string_view name : *names) {
        if (auto child = FindChild(call.db(), id, name)) {
          id = *child;
          continue;
        }
        if ((parent.access & KEY_CREATE_SUB_KEY) == 0) return LSTATUS(ERROR_ACCESS_DENIED);
        id = AddChild(call.db(), id, name, descriptor);
        created = true;
      }
      return LSTATUS(ERROR_SUCCESS);
    });
  }
  if (status != ERROR_SUCCESS) return status;
  *result = call.NewHandle(id, access);
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyA(HKEY key, const char* subKey, HKEY* result) {
  return RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, result,
                         nullptr);
}

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD /*options*/, REGSAM access, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  auto names = SplitPath(subKey, true);
  if (!names) return ERROR_FILE_NOT_FOUND;
  Call call("RegOpenKeyExA");
  sqlite3_int64 id = 0;
  LSTATUS status = FindPath(call, key, *names, id);
  if (status != ERROR_SUCCESS) return status;
  *result = call.NewHandle(id, access);
  return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyA(HKEY key, const char* subKey, HKEY* result) {
  return RegOpenKeyExA(key, subKey, 0, MAXIMUM_ALLOWED, result);
}

LSTATUS RegCloseKey(HKEY key) {
  for (const Hive& hive : kHives) {
    if (hive.handle == key) return ERROR_SUCCESS;
  }
  const platform::MutexLock guard(TheRegistry().lock);
  if (TheRegistry().keys.erase(key) == 0) return ERROR_INVALID_HANDLE;
  // The read a key's calls shared ends with the last open key.
  if (TheRegistry().keys.empty()) TheRegistry().database.EndRead();
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size) {
  if (reserved != 0) return ERROR_INVALID_PARAMETER;
  if (!data && size != 0) return ERROR_NOACCESS;
  Call call("RegSetValueExA");
  return call.Run(true, [&] {
    PutValue(call.db(), call.Key(key, KEY_SET_VALUE).id, valueName ? valueName : "", type, data, size);
    return LSTATUS(ERROR_SUCCESS);
  });
}

LSTATUS RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size) {
  if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  Call call("RegQueryValueExA");
  return call.Run(false, [&] {
    ValueQuery value(call.db(), call.Handle(key, KEY_QUERY_VALUE).id, valueName);
    if (!value.found()) return LSTATUS(ERROR_FILE_NOT_FOUND);
    if (type) *type = value.type();
    return PutData(value.data(), data, size);
  });
}

LSTATUS RegDeleteValueA(HKEY key, const char* valueName) {
  Call call("RegDeleteValueA");
  return call.Run(true, [&] {
    sqlite3_int64 id = call.Handle(key, KEY_SET_VALUE).id;
    if (!ValueQuery(call.db(), id, valueName).found()) return LSTATUS(ERROR_FILE_NOT_FOUND);
    const std::string folded = Fold(valueName ? valueName : "");
    Query remove(call.db(), "DELETE FROM reg_values WHERE key = ?1 AND folded = ?2");
    remove.Bind(1, id).Bind(2, folded).Run();
    return LSTATUS(ERROR_SUCCESS);
  });
}

LSTATUS RegDeleteKeyA(HKEY key, const char* subKey) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  auto names = SplitPath(subKey, true);
  if (!names) return ERROR_FILE_NOT_FOUND;
  Call call("RegDeleteKeyA");
  return call.Run(true, [&] {
    auto target = Walk(call.db(), call.Key(key, 0).id, *names);
    if (!target) return LSTATUS(ERROR_FILE_NOT_FOUND);
    if (IsHive(*target)) return LSTATUS(ERROR_ACCESS_DENIED);
    Query children(call.db(), "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    children.Bind(1, *target);
    if (children.Step()) return LSTATUS(ERROR_ACCESS_DENIED);
    RemoveKeys(call.db(), {*target}, false);
    return LSTATUS(ERROR_SUCCESS);
  });
}

LSTATUS RegDeleteTreeA(HKEY key, const char* subKey) {
  auto names = SplitPath(subKey, true);
  if (!names) return ERROR_FILE_NOT_FOUND;
  Call call("RegDeleteTreeA");
  return call.Run(true, [&] {
    auto target = Walk(call.db(), call.Key(key, 0).id, *names);
    if (!target) return LSTATUS(ERROR_FILE_NOT_FOUND);
    // Without a subkey the key itself stays and only its contents go, as for a hive.
    RemoveKeys(call.db(), Subtree(call.db(), *target), names->empty() || IsHive(*target));
    return LSTATUS(ERROR_SUCCESS);
  });
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, char* className,
                      DWORD* classSize, FILETIME* lastWriteTime) {
  if (reserved || !name || !nameSize) return ERROR_INVALID_PARAMETER;
  Call call("RegEnumKeyExA");
  return call.Run(false, [&] {
    Query query(call.db(), "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2");
    query.Bind(1, call.Key(key, KEY_ENUMERATE_SUB_KEYS).id).Bind(2, sqlite3_int64(index));
    if (!query.Step()) return LSTATUS(ERROR_NO_MORE_ITEMS);
    LSTATUS status = PutName(query.Name(0), name, nameSize);
    if (className && classSize && *classSize) className[0] = 0;
    if (classSize) *classSize = 0;
    if (lastWriteTime) *lastWriteTime = FILETIME{};
    return status;
  });
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                      BYTE* data, DWORD* dataSize) {
  if (reserved || !name || !nameSize || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  Call call("RegEnumValueA");
  return call.Run(false, [&] {
    Query query(call.db(),
                "SELECT name, type, data FROM reg_values WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
    query.Bind(1, call.Key(key, KEY_QUERY_VALUE).id).Bind(2, sqlite3_int64(index));
    if (!query.Step()) return LSTATUS(ERROR_NO_MORE_ITEMS);
    LSTATUS status = PutName(query.Name(0), name, nameSize);
    if (status != ERROR_SUCCESS) return status;
    if (type) *type = static_cast<DWORD>(query.Int(1));
    return PutData(query.Blob(2), data, dataSize);
  });
}

LSTATUS RegQueryInfoKeyA(HKEY key, char* className, DWORD* classSize, DWORD* reserved, DWORD* subKeys,
                         DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                         DWORD* maxValueNameLength, DWORD* maxValueLength, DWORD* securityDescriptorSize,
                         FILETIME* lastWriteTime) {
  if (reserved) return ERROR_INVALID_PARAMETER;
  Call call("RegQueryInfoKeyA");
  return call.Run(false, [&] {
    sqlite3_int64 id = call.Key(key, KEY_QUERY_VALUE).id;
    auto put = [](DWORD* out, sqlite3_int64 value) {
      if (out) *out = static_cast<DWORD>(value);
    };
    Query keys(call.db(),
               "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent = ?1");
    keys.Bind(1, id).Step();
    put(subKeys, keys.Int(0));
    put(maxSubKeyLength, keys.Int(1));
    Query vals(
        call.db(),
        "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), coalesce(max(length(data)), 0) "
        "FROM reg_values WHERE key = ?1");
    vals.Bind(1, id).Step();
    put(values, vals.Int(0));
    put(maxValueNameLength, vals.Int(1));
    put(maxValueLength, vals.Int(2));
    put(securityDescriptorSize, static_cast<sqlite3_int64>(StoredSecurity(call.db(), id).size()));
    put(maxClassLength, 0);
    if (className && classSize && *classSize) className[0] = 0;
    put(classSize, 0);
    if (lastWriteTime) *lastWriteTime = FILETIME{};
    return LSTATUS(ERROR_SUCCESS);
  });
}

LSTATUS RegGetKeySecurity(HKEY key, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR descriptor, DWORD* size) {
  if (!size) return ERROR_INVALID_PARAMETER;
  Call call("RegGetKeySecurity");
  return call.Run(false, [&] {
    std::vector<BYTE> selected = SelectParts(StoredSecurity(call.db(), call.Key(key, READ_CONTROL).id), info);
    if (!descriptor || *size < selected.size()) {
      *size = static_cast<DWORD>(selected.size());
      return LSTATUS(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(descriptor, selected.data(), selected.size());
    *size = static_cast<DWORD>(selected.size());
    return LSTATUS(ERROR_SUCCESS);
  });
}

LSTATUS RegSetKeySecurity(HKEY key, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR descriptor) {
  if (!descriptor) return ERROR_INVALID_PARAMETER;
  Call call("RegSetKeySecurity");
  return call.Run(true, [&] {
    REGSAM needed = (info & DACL_SECURITY_INFORMATION ? WRITE_DAC : 0) |
                    (info & (OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION) ? WRITE_OWNER : 0);
    sqlite3_int64 id = call.Key(key, needed).id;
    StoreSecurity(call.db(), id, MergeParts(StoredSecurity(call.db(), id), info, descriptor));
    return LSTATUS(ERROR_SUCCESS);
  });
}

LSTATUS RegFlushKey(HKEY key) {
  Call call("RegFlushKey");
  return call.Run(false, [&] {
    call.Key(key, 0);
    return LSTATUS(ERROR_SUCCESS);
  });
}

namespace platform::registry {

std::filesystem::path DatabasePath() {
  std::filesystem::path root = StateRoot();
  return root.empty() ? root : root / "registry.db";
}

std::string DatabaseProblem() {
  Registry& registry = TheRegistry();
  const platform::MutexLock guard(registry.lock);
  return registry.database.problem();
}

void CloseDatabase() {
  Registry& registry = TheRegistry();
  const platform::MutexLock guard(registry.lock);
  registry.database.Reset();
  registry.keys.clear();
}

}  // namespace platform::registry
