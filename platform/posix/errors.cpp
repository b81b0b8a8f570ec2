// errors.cpp: the errno tables of the data file and of the printer port, side by side as
// Windows's one table does (windows/errors.cpp). Only errno, so that the web machine, whose
// files are emscripten's POSIX ones, classes its data file and printer file by them too.
#include "platform/posix/errors.h"

#include <cerrno>

namespace platform {
namespace {

struct FileClass {
  int error;
  FileStatus status;
};

// errno        class                      the refusal it stands for
constexpr FileClass kFileClasses[] = {
    {ENOENT, FileStatus::NotFound},            // no such file
    {ENAMETOOLONG, FileStatus::NotFound},      // a name no file can have
    {ENOTDIR, FileStatus::PathNotFound},       // a directory of the path is not one
    {ELOOP, FileStatus::PathNotFound},         // the path's links run in a circle
    {EMFILE, FileStatus::TooManyFiles},        // no free handle in the process
    {ENFILE, FileStatus::TooManyFiles},        // no free handle in the system
    {EACCES, FileStatus::AccessDenied},        // access denied
    {EPERM, FileStatus::AccessDenied},         // access denied by the file's flags
    {EISDIR, FileStatus::AccessDenied},        // a directory, not a file
    {EINVAL, FileStatus::AccessDenied},        // the file refuses an ordinary read
    {EOVERFLOW, FileStatus::AccessDenied},     // too large for this handle
    {EFBIG, FileStatus::AccessDenied},         // too large for this handle
    {ETXTBSY, FileStatus::Locked},             // held exclusively by another program
    {EWOULDBLOCK, FileStatus::Locked},         // a lock of another program (EAGAIN)
    {EBUSY, FileStatus::Locked},               // in use by another program
    {EDEADLK, FileStatus::Locked},             // waiting for the lock would deadlock
    {ENOLCK, FileStatus::Locked},              // no lock to be had
    {EIO, FileStatus::DriveFailed},            // the drive failed
    {ESTALE, FileStatus::DriveFailed},         // the network drive lost the file
    {ENXIO, FileStatus::NoSuchUnit},           // the unit asked for does not exist
    {ENODEV, FileStatus::NoSuchUnit},          // no such device
    {ENOMEDIUM, FileStatus::NotReady},         // no disk in the drive
    {ETIMEDOUT, FileStatus::NotReady},         // a network drive that does not answer
    {EHOSTDOWN, FileStatus::NotReady},         // a network drive that is down
    {ENOTCONN, FileStatus::NotReady},          // a network drive not connected
    {EMEDIUMTYPE, FileStatus::MediaError},     // a medium the drive cannot read
    {EUCLEAN, FileStatus::MediaError},         // the file system on it is damaged
    {EBADMSG, FileStatus::MediaError},         // the data on it fails its checksum
    {ENOMEM, FileStatus::NoMemory},            // the system has no memory for it
};

struct PrinterClass {
  int error;
  PrinterStatus status;
};

// The printer's failure classes by errno, for opens and writes alike. An errno not named here
// is a printer that is not there when it comes from opening, and some other device error when
// it comes from a write. EIO is classed by a parallel port's status lines before this table;
// a write's EAGAIN is a wait (Busy), not a failure.
// errno          class
constexpr PrinterClass kPrinterClasses[] = {
    {ENOENT,       PrinterStatus::Unavailable},  // the path cannot be opened
    {ENOTDIR,      PrinterStatus::Unavailable},
    {ELOOP,        PrinterStatus::Unavailable},
    {ENAMETOOLONG, PrinterStatus::Unavailable},
    {EISDIR,       PrinterStatus::Unavailable},  // a directory
    {ENXIO,        PrinterStatus::Unavailable},  // a FIFO without a reader, a device without its unit
    {ENODEV,       PrinterStatus::Unavailable},
    {ENOSPC,       PrinterStatus::OutOfPaper},   // the driver's paper-out
    {EFBIG,        PrinterStatus::OutOfPaper},   // past the file-size limit: no room either
    {EAGAIN,       PrinterStatus::Timeout},      // not ready
    {ETIMEDOUT,    PrinterStatus::Timeout},
    {EBUSY,        PrinterStatus::Timeout},
    {EPIPE,        PrinterStatus::Fault},        // the spooler or the FIFO's reader went away
    {EROFS,        PrinterStatus::PermissionDenied},
    {EACCES,       PrinterStatus::PermissionDenied},
    {EPERM,        PrinterStatus::PermissionDenied},
};
static_assert(EWOULDBLOCK == EAGAIN);

}  // namespace

FileStatus FileStatusOfErrno(int error) {
  for (const FileClass& entry : kFileClasses) {
    if (entry.error == error) return entry.status;
  }
  return FileStatus::Other;
}

PrinterStatus PrinterStatusOfErrno(int error, PrinterStep step) {
  for (const PrinterClass& entry : kPrinterClasses) {
    if (entry.error == error) return entry.status;
  }
  return step == PrinterStep::Open ? PrinterStatus::Unavailable : PrinterStatus::IoError;
}

}  // namespace platform
