// What the parts of the instances module share: record files, process
// identity and this launcher's own children. Internal to the launcher core.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/base/process_lock.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"

namespace ruvo_launcher_lib::instances::detail {

namespace fs = std::filesystem;

// Unix seconds, from the test clock when one is set.
std::uint64_t now();

// Held around every read-change-write of the records, the reaping of this
// process's children (which records their ends) and a start from its choice
// of slot to its record: other launcher processes share the folder, and two
// starts at once would take one slot and one log. Taken before the children's
// lock; the same thread may take it again inside.
class RecordsLock {
 public:
  RecordsLock();

 private:
  ProcessLock lock_;
};

// A record and the file it was read from; it is written back to that file.
struct Stored {
  fs::path file;
  Instance record;
};

enum class ReadState : unsigned char { Ok, Gone, Unreadable, Invalid };
struct ReadRecord {
  ReadState state = ReadState::Gone;
  Instance record;
};
// Tells a file that could not be read (kept: the failure may pass) from one
// that was read whole and is no record (the only kind that may be deleted).
ReadRecord read_record(const fs::path& file);

// The record files ("*.json") in the folder, in name order; none when the
// folder cannot be read.
std::optional<std::vector<fs::path>> record_files();

// Every record that reads and parses; nothing is deleted.
std::vector<Stored> read_all();

// Replaces the record file whole. Failures are ignored: a record is refreshed
// again on the next listing.
void write(const fs::path& file, const Instance& record);
ruvo_cfg::Result<void> write_checked(const fs::path& file, const Instance& record);
inline void write(const Stored& s) { write(s.file, s.record); }

// Where an ended game's log is kept once its slot's log is reused.
fs::path kept_log_of(const fs::path& record_file);

// Deletes a record file and the log kept for it.
void remove_record(const fs::path& record_file);

// Whether an id can name a file in a folder of ours (no separators, no "..").
bool plain_name(std::string_view id);

// The LAN status file of an instance id; none for an id that is no plain name.
std::optional<fs::path> lan_file(std::string_view id);

// --- process identity ---

// The process is alive and still has the start time the record holds.
bool same_process(const Instance& record);

// The process is alive but its start time could not be read for a reason
// that may pass (not because it is gone): whether it is the game is unknown.
bool identity_unreadable(const Instance& record);

// Sends a signal to the recorded game, but only while that process id still
// belongs to it. The error reads "could not stop process {pid}: {e}".
std::optional<ruvo_cfg::Error> signal(const Instance& record, int number);

// "could not stop process {pid}: {e}" for a system error number.
ruvo_cfg::Error signal_error(std::uint32_t pid, int errnum);

// --- children of this launcher process ---

// Remembers a spawned child under its instance id.
void adopt(const std::string& id, pid_t pid);

// Collects every child that has exited and records its end.
void reap();

// Whether the child of that instance id is still unreaped.
bool is_our_child(std::string_view id);

// `is_our_child`, else `same_process`; false once the record says it ended.
bool is_that_game(const Instance& record);

enum class ChildStop : unsigned char { Gone, Signalled, Killed };
// For a child of ours: sends the signal unless it has already exited (then
// its end is recorded and Gone answered). With SIGKILL, also waits for it.
// An error only when the signal failed while the child is still ours.
ruvo_cfg::Result<ChildStop> signal_child(std::string_view id, int number);

// Tests only: kills and reaps every child still remembered.
void kill_children_for_tests();

}  // namespace ruvo_launcher_lib::instances::detail
