// input.cpp: the waits for input on the Windows console: its key events mapped to PC
// keys, a size change, the control handler for Ctrl+C and Ctrl+Break that wakes any wait,
// and redirected standard input read by a thread of its own where it is a pipe, so that the
// keyboard and a break are watched beside it.
#include <algorithm>
#include <atomic>

#include "platform/input_handout.h"
#include "platform/windows/console.h"
#include "platform/terminal/key_events.h"

namespace platform {
namespace {

constexpr DWORD kEventsPerRead = 128;

ControlEvents control;
PipeReader reader;

// Ctrl+C and Ctrl+Break never end the run by themselves: Ctrl+C is a key in the order it
// came (where the console gives it as a signal, as wine always does), Ctrl+Break empties the
// type-ahead and leaves the break key. A closed console window, a logoff or a shutdown end
// the run: the console is given back first, then the process ends as the system would end
// it. This runs on a thread of its own: what the run is doing with the console (a frame,
// its own give-back, letting go of it) ends first, and from then on the run's thread
// touches the console no more.
BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      ++control.ctrl_c_presses;
      SetEvent(control.wake);
      return TRUE;
    case CTRL_BREAK_EVENT:
      control.break_pressed = true;
      SetEvent(control.wake);
      return TRUE;
    default:
      HoldConsoleToTheEnd();
      EmergencyGiveBack();
      // Ended here, with the status the system's own handling gives: that handling might run
      // the exit-time give-back on this thread, which would wait for ever for the console
      // held here.
      TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
      return FALSE;
  }
}

// What the handler noted, as inputs after those decoded so far: Ctrl+C as its key, then the
// break.
void TakeHandlerEvents(std::vector<Input>& inputs) {
  for (int n = control.ctrl_c_presses.exchange(0); n > 0; --n) inputs.push_back(KeyInput(Key{3, 0}));
  if (control.break_pressed.exchange(false)) inputs.push_back(EventInput(InputKind::kBreak));
}

// The inputs one key event gives: its key once for each repeat, or its event.
void AddKeyEvent(const KEY_EVENT_RECORD& record, std::vector<Input>& inputs) {
  ConsoleKeyEvent event{record.bKeyDown != FALSE, record.wVirtualKeyCode, record.wVirtualScanCode,
                        static_cast<char16_t>(record.uChar.UnicodeChar), record.dwControlKeyState};
  const MappedKeyEvent mapped = MapKeyEvent(event);
  switch (mapped.kind) {
    case KeyEventKind::kNothing: break;
    case KeyEventKind::kKey:
      for (WORD i = 0; i < std::max<WORD>(record.wRepeatCount, 1); ++i) inputs.push_back(KeyInput(mapped.key));
      break;
    case KeyEventKind::kKeyDown: inputs.push_back(EventInput(InputKind::kKeyDown)); break;
    case KeyEventKind::kPause: inputs.push_back(EventInput(InputKind::kPause)); break;
    // Ctrl+Break always reaches the control handler too, which counts it once.
    case KeyEventKind::kBreak: break;
  }
}

// Whether the handler has noted a Ctrl+C or a Ctrl+Break not yet taken.
bool HandlerEventsWaiting() { return control.ctrl_c_presses.load() > 0 || control.break_pressed.load(); }

// Reads the console's waiting events and maps them; false when the console is gone.
bool ReadConsoleEvents(const WindowsConsole& console) {
  std::vector<Input>& inputs = TheConsole().inputs;
  DWORD waiting = 0;
  if (!GetNumberOfConsoleInputEvents(console.input, &waiting)) return false;
  while (waiting > 0) {
    INPUT_RECORD records[kEventsPerRead];
    DWORD got = 0;
    if (!ReadConsoleInputW(console.input, records, std::min(waiting, kEventsPerRead), &got)) return false;
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType == KEY_EVENT) AddKeyEvent(records[i].Event.KeyEvent, inputs);
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) OnResize();
    }
    if (!GetNumberOfConsoleInputEvents(console.input, &waiting)) return false;
  }
  return true;
}

// The terminal's answers to the tool's questions: none come from a console.
void NoAnswers(const Input&) {}

// Hands out the decoded inputs in their order.
void TakeInputs(InputEvents& events, std::vector<Key>& keys) {
  HandOutInputs(TheConsole().inputs, events, keys, NoAnswers);
}

// Milliseconds left until `deadline` for a wait; INFINITE for none.
DWORD WaitLeft(int64_t deadline) {
  if (deadline < 0) return INFINITE;
  return static_cast<DWORD>(std::max<int64_t>(deadline - MonotonicMs(), 0));
}

DWORD WINAPI ReadPipe(void*) {
  for (;;) {
    WaitForSingleObject(reader.asked, INFINITE);
    DWORD got = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), reader.block, sizeof reader.block, &got, nullptr)) got = 0;
    reader.got = got;
    SetEvent(reader.done);
  }
}

bool StartPipeReader() {
  if (reader.thread) return true;
  reader.asked = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  reader.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (reader.asked && reader.done) reader.thread = CreateThread(nullptr, 0, ReadPipe, nullptr, 0, nullptr);
  return reader.thread != nullptr;
}

// Whether the block asked for has come: only then are `got` and `block` the main thread's to
// read, since the reader thread writes them until it sets `done`.
bool BlockCame() { return reader.in_flight && WaitForSingleObject(reader.done, 0) == WAIT_OBJECT_0; }

// Hands out up to `count` bytes of the block read, and asks for the next when it is used up.
std::ptrdiff_t TakeBlock(uint8_t* bytes, size_t count) {
  const size_t n = std::min<size_t>(count, reader.got - reader.taken);
  std::copy_n(reader.block + reader.taken, n, bytes);
  reader.taken += n;
  if (reader.taken >= reader.got) reader.in_flight = false;
  return static_cast<std::ptrdiff_t>(n);
}

// Waits for the pipe's next block, the keyboard or the handler; the bytes, 0 at the end, or
// kInputInterrupted.
std::ptrdiff_t ReadFromPipe(uint8_t* bytes, size_t count) {
  if (!reader.in_flight) {
    reader.taken = reader.got = 0;
    ResetEvent(reader.done);
    SetEvent(reader.asked);
    reader.in_flight = true;
  }
  HANDLE handles[3] = {reader.done, control.wake, nullptr};
  DWORD n = 2;
  const WindowsConsole& console = TheWindowsConsole();
  if (TheConsole().taken && console.input != INVALID_HANDLE_VALUE) handles[n++] = console.input;
  const DWORD which = WaitForMultipleObjects(n, handles, FALSE, INFINITE);
  if (which != WAIT_OBJECT_0) return kInputInterrupted;
  return TakeBlock(bytes, count);
}

}  // namespace

void CatchSystemEvents() {
  if (control.installed) return;
  control.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  control.installed = SetConsoleCtrlHandler(OnControl, TRUE) != FALSE;
}

InputEvents WaitForInput(int timeout_ms, std::vector<Key>& keys) {
  FlushOutput();
  const WindowsConsole& console = TheWindowsConsole();
  std::vector<Input>& inputs = TheConsole().inputs;
  InputEvents events;
  const int64_t deadline = timeout_ms < 0 ? -1 : MonotonicMs() + timeout_ms;
  if (!TheConsole().taken || console.input == INVALID_HANDLE_VALUE) {
    // No keyboard: a Ctrl+C or Ctrl+Break sent to the process still counts as a break.
    std::vector<Input> noted;
    TakeHandlerEvents(noted);
    events.no_keyboard = true;
    events.break_pressed = !noted.empty();
    return events;
  }
  for (;;) {
    // The handler's Ctrl+C or Ctrl+Break may overtake keys typed before it: those already
    // waiting in the console go first, so that a Ctrl+Break empties them with the rest of
    // the type-ahead instead of their coming after it.
    if (HandlerEventsWaiting() && !ReadConsoleEvents(console)) EndOnHangup();
    TakeHandlerEvents(inputs);
    TakeInputs(events, keys);
    if (events.break_pressed || events.key_down || events.pause_pressed) break;
    HANDLE handles[2] = {console.input, control.wake};
    const DWORD which = WaitForMultipleObjects(2, handles, FALSE, WaitLeft(deadline));
    if (which == WAIT_OBJECT_0 && !ReadConsoleEvents(console)) EndOnHangup();
    if (which == WAIT_FAILED) EndOnHangup();
    // A stream of events that are no keys (focus, a window being dragged) must not carry
    // the wait past its end.
    if (which == WAIT_TIMEOUT || timeout_ms == 0 || (deadline >= 0 && MonotonicMs() >= deadline)) {
      TakeHandlerEvents(inputs);
      TakeInputs(events, keys);
      break;
    }
  }
  return events;
}

bool KeyIncomplete() { return false; }  // every console key event is a whole key

std::ptrdiff_t ReadInput(uint8_t* bytes, size_t count) {
  FlushOutput();
  if (BlockCame() && reader.taken < reader.got) return TakeBlock(bytes, count);
  if (HandlerEventsWaiting()) return kInputInterrupted;
  // Once the reader thread runs, its read holds the pipe: any other call on the handle, even
  // GetFileType, would wait for that read to end, and no break could be seen meanwhile.
  if (reader.thread != nullptr) return ReadFromPipe(bytes, count);
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (GetFileType(in) == FILE_TYPE_PIPE && StartPipeReader()) return ReadFromPipe(bytes, count);
  // A file or a device: a read that does not wait on the keyboard. A handle missing or closed
  // at start reads as the end, as the POSIX build's placeholder does.
  DWORD got = 0;
  if (!ReadFile(in, bytes, static_cast<DWORD>(std::min<size_t>(count, 1u << 20)), &got, nullptr)) return 0;
  return static_cast<std::ptrdiff_t>(got);
}

}  // namespace platform
