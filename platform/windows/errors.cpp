// errors.cpp: one table from Windows error codes to the seam's failure classes, for
// the data file and for the printer port side by side, as the errno tables do on POSIX.
#include "platform/windows/errors.h"

#include <windows.h>

namespace platform {
namespace {

// The printer's class for a code the table names only for the data file: the step's own
// default, as for a code not in the table at all.
constexpr PrinterStatus kStepDefault = PrinterStatus::Ok;

struct ErrorClass {
  DWORD code;
  FileStatus file;
  PrinterStatus printer;
};

// code                          data file                  printer port
constexpr ErrorClass kErrorClasses[] = {
    {ERROR_FILE_NOT_FOUND,          FileStatus::NotFound,      PrinterStatus::Unavailable},  // no such file or device
    {ERROR_INVALID_NAME,            FileStatus::NotFound,      PrinterStatus::Unavailable},  // a name no file can have
    {ERROR_FILENAME_EXCED_RANGE,    FileStatus::NotFound,      PrinterStatus::Unavailable},
    {ERROR_PATH_NOT_FOUND,          FileStatus::PathNotFound,  PrinterStatus::Unavailable},  // a folder of the path is missing
    {ERROR_INVALID_DRIVE,           FileStatus::PathNotFound,  PrinterStatus::Unavailable},
    {ERROR_BAD_PATHNAME,            FileStatus::PathNotFound,  PrinterStatus::Unavailable},
    {ERROR_DIRECTORY,               FileStatus::PathNotFound,  PrinterStatus::Unavailable},  // a folder of the path is none
    {ERROR_BAD_NETPATH,             FileStatus::PathNotFound,  PrinterStatus::Unavailable},  // no such network server
    {ERROR_BAD_NET_NAME,            FileStatus::PathNotFound,  PrinterStatus::Unavailable},  // no such share
    {ERROR_CANT_RESOLVE_FILENAME,   FileStatus::PathNotFound,  PrinterStatus::Unavailable},  // links that go round
    {ERROR_TOO_MANY_OPEN_FILES,     FileStatus::TooManyFiles,  PrinterStatus::Unavailable},  // no free handle
    {ERROR_ACCESS_DENIED,           FileStatus::AccessDenied,  PrinterStatus::PermissionDenied},  // not allowed, or a directory
    {ERROR_NETWORK_ACCESS_DENIED,   FileStatus::AccessDenied,  PrinterStatus::PermissionDenied},
    {ERROR_PRIVILEGE_NOT_HELD,      FileStatus::AccessDenied,  PrinterStatus::PermissionDenied},
    {ERROR_WRITE_PROTECT,           FileStatus::AccessDenied,  PrinterStatus::PermissionDenied},  // write protected
    {ERROR_CANT_ACCESS_FILE,        FileStatus::AccessDenied,  kStepDefault},  // a file unfit to be read so
    {ERROR_FILE_TOO_LARGE,          FileStatus::AccessDenied,  kStepDefault},
    {ERROR_NOT_SUPPORTED,           FileStatus::AccessDenied,  kStepDefault},  // refuses an ordinary read
    {ERROR_DELETE_PENDING,          FileStatus::AccessDenied,  PrinterStatus::Unavailable},  // being deleted
    {ERROR_SHARING_VIOLATION,       FileStatus::Locked,        PrinterStatus::Timeout},  // held by another program
    {ERROR_LOCK_VIOLATION,          FileStatus::Locked,        PrinterStatus::Timeout},  // locked by another program
    {ERROR_USER_MAPPED_FILE,        FileStatus::Locked,        kStepDefault},
    {ERROR_PIPE_BUSY,               FileStatus::Locked,        PrinterStatus::Timeout},  // every instance of the pipe taken
    {ERROR_GEN_FAILURE,             FileStatus::DriveFailed,   PrinterStatus::Fault},  // the device does not work
    {ERROR_WRITE_FAULT,             FileStatus::DriveFailed,   PrinterStatus::Fault},  // the printer's error line
    {ERROR_READ_FAULT,              FileStatus::DriveFailed,   kStepDefault},
    {ERROR_IO_DEVICE,               FileStatus::DriveFailed,   kStepDefault},
    {ERROR_BAD_COMMAND,             FileStatus::DriveFailed,   kStepDefault},
    {ERROR_SEEK,                    FileStatus::DriveFailed,   kStepDefault},
    {ERROR_UNEXP_NET_ERR,           FileStatus::DriveFailed,   kStepDefault},
    {ERROR_NETNAME_DELETED,         FileStatus::DriveFailed,   PrinterStatus::Fault},  // the network lost the file
    {ERROR_FILE_INVALID,            FileStatus::DriveFailed,   kStepDefault},  // the volume changed under the file
    {ERROR_BAD_UNIT,                FileStatus::NoSuchUnit,    PrinterStatus::Unavailable},  // no such unit
    {ERROR_DEV_NOT_EXIST,           FileStatus::NoSuchUnit,    PrinterStatus::Unavailable},
    {ERROR_NOT_READY,               FileStatus::NotReady,      PrinterStatus::Timeout},  // off line, no disk in the drive
    {ERROR_NO_MEDIA_IN_DRIVE,       FileStatus::NotReady,      PrinterStatus::Timeout},
    {ERROR_WRONG_DISK,              FileStatus::NotReady,      PrinterStatus::Timeout},
    {ERROR_SEM_TIMEOUT,             FileStatus::NotReady,      PrinterStatus::Timeout},  // a device that does not answer
    {ERROR_TIMEOUT,                 FileStatus::NotReady,      PrinterStatus::Timeout},
    {ERROR_DEVICE_NOT_CONNECTED,    FileStatus::NotReady,      PrinterStatus::Unavailable},  // nothing on the port
    {ERROR_NOT_CONNECTED,           FileStatus::NotReady,      PrinterStatus::Unavailable},  // a network drive not connected
    {ERROR_NETWORK_UNREACHABLE,     FileStatus::NotReady,      PrinterStatus::Timeout},
    {ERROR_PRINTQ_FULL,             FileStatus::Other,         PrinterStatus::Timeout},  // the queue takes no more for now
    {ERROR_OUT_OF_PAPER,            FileStatus::Other,         PrinterStatus::OutOfPaper},  // the printer's paper-out
    {ERROR_NO_SPOOL_SPACE,          FileStatus::Other,         PrinterStatus::OutOfPaper},  // no room left on the medium
    {ERROR_DISK_FULL,               FileStatus::Other,         PrinterStatus::OutOfPaper},
    {ERROR_HANDLE_DISK_FULL,        FileStatus::Other,         PrinterStatus::OutOfPaper},
    {ERROR_PRINT_CANCELLED,         FileStatus::Other,         PrinterStatus::Fault},  // the job was ended by the queue
    {ERROR_BROKEN_PIPE,             FileStatus::Other,         PrinterStatus::Fault},  // the spooler or the pipe's reader went away
    {ERROR_NO_DATA,                 FileStatus::Other,         PrinterStatus::Fault},
    {ERROR_PIPE_NOT_CONNECTED,      FileStatus::Other,         PrinterStatus::Fault},
    {ERROR_CRC,                     FileStatus::MediaError,    kStepDefault},  // damaged data on the medium
    {ERROR_SECTOR_NOT_FOUND,        FileStatus::MediaError,    kStepDefault},
    {ERROR_NOT_DOS_DISK,            FileStatus::MediaError,    kStepDefault},  // a medium the drive cannot read
    {ERROR_UNRECOGNIZED_MEDIA,      FileStatus::MediaError,    kStepDefault},
    {ERROR_FILE_CORRUPT,            FileStatus::MediaError,    kStepDefault},  // the file system on it is damaged
    {ERROR_DISK_CORRUPT,            FileStatus::MediaError,    kStepDefault},
    {ERROR_NOT_ENOUGH_MEMORY,       FileStatus::NoMemory,      kStepDefault},  // the system has no memory for it
    {ERROR_OUTOFMEMORY,             FileStatus::NoMemory,      kStepDefault},
    {ERROR_NO_SYSTEM_RESOURCES,     FileStatus::NoMemory,      kStepDefault},
    {ERROR_COMMITMENT_LIMIT,        FileStatus::NoMemory,      kStepDefault},
};

// Whether every code stands once: a second row for a code would never be read.
constexpr bool EachCodeOnce() {
  for (const ErrorClass& one : kErrorClasses) {
    int seen = 0;
    for (const ErrorClass& other : kErrorClasses) seen += other.code == one.code ? 1 : 0;
    if (seen != 1) return false;
  }
  return true;
}
static_assert(EachCodeOnce(), "a Windows error code stands twice in the table");

const ErrorClass* EntryOf(uint32_t code) {
  for (const ErrorClass& entry : kErrorClasses) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace

FileStatus FileStatusOfError(uint32_t code) {
  const ErrorClass* entry = EntryOf(code);
  return entry != nullptr ? entry->file : FileStatus::Other;
}

PrinterStatus PrinterStatusOfError(uint32_t code, PrinterStep step) {
  const ErrorClass* entry = EntryOf(code);
  if (entry != nullptr && entry->printer != kStepDefault) return entry->printer;
  return step == PrinterStep::Open ? PrinterStatus::Unavailable : PrinterStatus::IoError;
}

}  // namespace platform
