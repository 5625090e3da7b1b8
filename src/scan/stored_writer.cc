// Stored messages (*.MSG) that the scanner writes for the mailer and into
// dual-style areas, created by the suite's one stored-message writer and
// reported in the scanner's words.

#include <cstring>

#include "common/log/log.h"
#include "common/msgfile/stored_writer.h"
#include "scan/scan_steps.h"

namespace tw::scan {

int StoreMessageFile(ScanRun& run, const std::string& dir, const StoredMessageHeader& header,
                     const std::string& body, std::string* name) {
  // Each file looks at the directory afresh: the mailer removes the files
  // it has sent at any time.
  int16_t lastNumber = -1;
  CreatedStoredMessage made = CreateStoredMessage(run.platform(), dir, header, body, lastNumber);
  switch (made.failure) {
    case CreatedStoredMessage::Failure::kNone:
      break;
    case CreatedStoredMessage::Failure::kOpen:
      ReportOpenProblem(run.rt, made.name, made.err);
      return 1;
    case CreatedStoredMessage::Failure::kWrite:
      LogWriteProblem(run.rt, made.name, made.err);
      return 1;
  }
  // The file is on the disk; its name is, once the directory is synced at
  // the end of the run.
  run.syncs.AddDirectory(dir);
  if (name != nullptr) *name = made.name;
  return 0;
}

}  // namespace tw::scan
