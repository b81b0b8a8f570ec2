// key_events_probe.cpp: a Windows console program that prints every console input event it
// reads, one line each, so that a test (or a person) sees what the console delivers for each
// key, a resize, Ctrl+C and Ctrl+Break. "unprocessed" turns ENABLE_PROCESSED_INPUT off;
// "handler" installs a console control handler that reports the events it gets. An s also
// prints the screen buffer's size as the console now reports it; a q ends it with status 3.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// Says which control event came (0 Ctrl+C, 1 Ctrl+Break) and keeps the process going.
BOOL WINAPI ReportControlEvent(DWORD type) {
  std::printf("control event %lu\n", type);
  std::fflush(stdout);
  return TRUE;
}

// One line for a key event: down or up, virtual key, scan code, character, control state.
void PrintKey(const KEY_EVENT_RECORD& key) {
  std::printf("key %s vk=%u scan=%u char=%u state=0x%04lx repeat=%u\n", key.bKeyDown ? "down" : "up",
              key.wVirtualKeyCode, key.wVirtualScanCode, key.uChar.UnicodeChar, key.dwControlKeyState,
              key.wRepeatCount);
}

// One line for the screen buffer's size and the window on it, as the console reports them.
void PrintBufferSize() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    std::printf("buffer unknown %lu\n", GetLastError());
    return;
  }
  std::printf("buffer %dx%d window %d,%d-%d,%d\n", info.dwSize.X, info.dwSize.Y, info.srWindow.Left,
              info.srWindow.Top, info.srWindow.Right, info.srWindow.Bottom);
}

// Prints one event; true when it is the q that ends the probe.
bool PrintEvent(const INPUT_RECORD& event) {
  switch (event.EventType) {
    case KEY_EVENT: {
      const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
      PrintKey(key);
      if (key.bKeyDown && key.uChar.UnicodeChar == L's') PrintBufferSize();
      return key.bKeyDown && key.uChar.UnicodeChar == L'q';
    }
    case WINDOW_BUFFER_SIZE_EVENT:
      std::printf("size %dx%d\n", event.Event.WindowBufferSizeEvent.dwSize.X,
                  event.Event.WindowBufferSizeEvent.dwSize.Y);
      return false;
    case MOUSE_EVENT: std::printf("mouse\n"); return false;
    case FOCUS_EVENT: std::printf("focus %d\n", event.Event.FocusEvent.bSetFocus); return false;
    case MENU_EVENT: std::printf("menu\n"); return false;
    default: std::printf("event type %u\n", event.EventType); return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool processed = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "unprocessed") == 0) processed = false;
    if (std::strcmp(argv[i], "handler") == 0) SetConsoleCtrlHandler(ReportControlEvent, TRUE);
  }
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  const BOOL had_mode = GetConsoleMode(in, &mode);
  std::printf("input mode %s 0x%04lx\n", had_mode ? "was" : "unknown", mode);
  mode = ENABLE_WINDOW_INPUT | (processed ? ENABLE_PROCESSED_INPUT : 0);
  std::printf("input mode set %s 0x%04lx\n", SetConsoleMode(in, mode) ? "ok" : "refused", mode);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    INPUT_RECORD events[16];
    DWORD count = 0;
    if (!ReadConsoleInputW(in, events, 16, &count)) {
      std::printf("read failed %lu\n", GetLastError());
      return 1;
    }
    for (DWORD i = 0; i < count; ++i) {
      if (PrintEvent(events[i])) {
        std::printf("bye\n");
        return 3;
      }
    }
    std::fflush(stdout);
  }
}
