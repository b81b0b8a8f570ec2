// exe_resources_probe.cpp: reads back what a Windows program carries for Explorer, as Windows
// itself reads it: the strings and numbers of its version resource, each icon of its icon
// group made into an icon by the system, and its application manifest. One "name=value" line
// each on standard output, the manifest last, after a line "manifest:".
// Usage: exe_resources_probe PROGRAM.exe
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? static_cast<size_t>(size - 1) : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring Wide(const char* text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(size > 0 ? static_cast<size_t>(size - 1) : 0, L'\0');
  if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), size);
  return out;
}

// The version resource's fixed numbers and its US English strings.
void PrintVersion(const std::wstring& program) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  std::vector<char> info(size);
  if (size == 0 || !GetFileVersionInfoW(program.c_str(), 0, size, info.data())) {
    std::printf("version=none\n");
    return;
  }
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(info.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    std::printf("FixedFileVersion=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    std::printf("FixedFileType=%s\n", fixed->dwFileType == VFT_APP ? "application" : "other");
  }
  for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileVersion", L"FileDescription", L"CompanyName",
                              L"LegalCopyright", L"Comments", L"InternalName", L"OriginalFilename"}) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (VerQueryValueW(info.data(), path.c_str(), &value, &length) && length > 0)
      std::printf("%s=%s\n", Utf8(name).c_str(), Utf8(static_cast<const wchar_t*>(value)).c_str());
  }
}

// One entry of an icon group as a resource holds it.
#pragma pack(push, 2)
struct GroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

// Each icon of icon group 1, made by the system from its bits: its size as loaded.
void PrintIcons(HMODULE module) {
  HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  const BYTE* head = group ? static_cast<const BYTE*>(LockResource(LoadResource(module, group))) : nullptr;
  if (!head) {
    std::printf("icon=none\n");
    return;
  }
  const WORD count = *reinterpret_cast<const WORD*>(head + 4);
  const auto* entries = reinterpret_cast<const GroupEntry*>(head + 6);
  for (WORD i = 0; i < count; ++i) {
    HRSRC one = FindResourceW(module, MAKEINTRESOURCEW(entries[i].id), MAKEINTRESOURCEW(3));  // RT_ICON
    BYTE* bits = one ? static_cast<BYTE*>(LockResource(LoadResource(module, one))) : nullptr;
    HICON icon = bits ? CreateIconFromResourceEx(bits, SizeofResource(module, one), TRUE, 0x00030000, 0, 0,
                                                 LR_DEFAULTCOLOR)
                      : nullptr;
    ICONINFO parts{};
    BITMAP colour{};
    if (icon && GetIconInfo(icon, &parts) && parts.hbmColor && GetObjectW(parts.hbmColor, sizeof colour, &colour)) {
      std::printf("icon=%ldx%ld %dbpp\n", colour.bmWidth, colour.bmHeight, entries[i].bits);
    } else {
      std::printf("icon=%dx%d does not load\n", entries[i].width, entries[i].height);
    }
    if (parts.hbmColor) DeleteObject(parts.hbmColor);
    if (parts.hbmMask) DeleteObject(parts.hbmMask);
    if (icon) DestroyIcon(icon);
  }
}

void PrintManifest(HMODULE module) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  const char* text = found ? static_cast<const char*>(LockResource(LoadResource(module, found))) : nullptr;
  std::printf("manifest:\n");
  if (text) std::fwrite(text, 1, SizeofResource(module, found), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: exe_resources_probe PROGRAM.exe\n");
    return 2;
  }
  _setmode(_fileno(stdout), _O_BINARY);
  const std::wstring program = Wide(argv[1]);
  PrintVersion(program);
  HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) {
    std::printf("module=does not load\n");
    return 1;
  }
  PrintIcons(module);
  PrintManifest(module);
  FreeLibrary(module);
  return 0;
}
