#pragma once
// PCBoard-family files laid out byte by byte, as the boards write them: the unit tests and the
// fuzz targets' seeds start from these and change a few bytes.
#include <cstdint>
#include <string>
#include <string_view>

namespace pcb_fixture {

inline void Put(std::string& bytes, size_t offset, std::string_view text) {
  if (bytes.size() < offset + text.size()) bytes.resize(offset + text.size(), ' ');
  bytes.replace(offset, text.size(), text);
}
inline void PutInt16(std::string& bytes, size_t offset, int value) {
  Put(bytes, offset, std::string{static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff)});
}
inline void PutInt32(std::string& bytes, size_t offset, int32_t value) {
  std::string le(4, '\0');
  for (int n = 0; n < 4; ++n) le[n] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * n)) & 0xff);
  Put(bytes, offset, le);
}
inline void PutByte(std::string& bytes, size_t offset, int value) {
  Put(bytes, offset, std::string(1, static_cast<char>(value)));
}
// A fixed-width text, padded with the fill byte.
inline void PutText(std::string& bytes, size_t offset, size_t width, std::string_view text, char fill = ' ') {
  std::string field(text.substr(0, width));
  field.resize(width, fill);
  Put(bytes, offset, field);
}

// Bytes 128..143 of a PCBOARD.SYS from a 15.x board (the newer fields after the old record).
inline std::string PcboardSysTail() {
  return std::string("\x07\x00\x10\x27\x00\x00XY\x01\x02\x03\x04\x05\x06\x07\x08", 16);
}

// A remote caller at 28800 on node 3, as PCBoard writes it: 144 bytes.
inline std::string PcboardSysRemote() {
  std::string b(128, ' ');
  Put(b, 0, "-1");  // display on
  Put(b, 2, " 0");  // printer off
  Put(b, 4, " 0");  // page bell off
  Put(b, 6, "-1");  // caller alarm on
  Put(b, 8, " ");   // sysop flag
  Put(b, 9, "-1");  // error corrected
  Put(b, 11, "Y");  // graphics
  Put(b, 12, "A");  // node chat available
  Put(b, 13, "38400");
  Put(b, 18, "28800");
  PutInt16(b, 23, 2);  // user record number
  PutText(b, 25, 15, "JOHN");
  PutText(b, 40, 12, "SECRET");
  PutInt16(b, 52, 12 * 60 + 5);
  PutInt16(b, 54, 3);
  Put(b, 56, "12:05");
  PutInt16(b, 61, 60);  // time allowed (not read)
  PutInt16(b, 63, 50);  // 50 K download allowance
  PutByte(b, 65, 3);    // conference exited from
  Put(b, 66, std::string("\x01\x00\x02", 3) + std::string(11, '\0'));
  PutText(b, 80, 4, "");
  PutText(b, 84, 25, "JOHN Q PUBLIC");
  PutInt16(b, 109, 45);
  PutByte(b, 111, 3);  // node 3
  Put(b, 112, std::string(13, '\0'));
  Put(b, 125, "1");
  Put(b, 126, std::string(2, '\0'));
  return b + PcboardSysTail();
}

// The sysop at the local console: PCBoard writes "Local" for both speeds and port 0.
inline std::string PcboardSysLocal() {
  std::string b = PcboardSysRemote();
  Put(b, 9, " 0");
  Put(b, 13, "Local");
  Put(b, 18, "Local");
  PutInt16(b, 23, 1);
  PutText(b, 25, 15, "SYSOP");
  PutText(b, 84, 25, "SYSOP");
  Put(b, 125, "0");
  return b;
}

// A board on Linux: every field written into a NUL-filled buffer, strings ended by NULs.
inline std::string PcboardSysNulFilled() {
  std::string b(128, '\0');
  Put(b, 0, "-1");
  Put(b, 2, " 0");
  Put(b, 4, " 0");
  Put(b, 6, " 0");
  Put(b, 8, " ");
  Put(b, 9, "-1");
  Put(b, 11, "Y");
  Put(b, 12, "U");
  Put(b, 13, "38400");
  Put(b, 18, "Telne");
  PutInt16(b, 23, 1);
  PutText(b, 25, 15, "Jane", '\0');
  PutText(b, 40, 12, "pw", '\0');
  PutInt16(b, 52, 9 * 60);
  Put(b, 56, "09:00");
  PutInt16(b, 63, 1000);
  PutText(b, 84, 25, "Jane Doe", '\0');
  PutInt16(b, 109, 90);
  PutByte(b, 111, 1);
  Put(b, 125, "1");
  return b + std::string(16, '\0');
}

// The users file: 400-byte records; the caller of the fixtures is record 2.
inline std::string UsersFileRecord(std::string_view city) {
  std::string r(400, ' ');
  PutText(r, 0, 25, "SOMEONE ELSE");
  PutText(r, 25, 24, city);
  PutText(r, 61, 13, "555-123-4567");
  PutText(r, 74, 13, "555-765-4321");
  Put(r, 87, "930130");   // last date on, YYMMDD
  Put(r, 98, "N");        // expert off
  Put(r, 99, "Z");        // Zmodem
  Put(r, 101, "930129");  // last file scan
  PutByte(r, 107, 20);    // security
  PutInt16(r, 108, 42);   // times on
  PutByte(r, 110, 23);    // page length
  PutInt16(r, 111, 4);    // uploads
  PutInt16(r, 113, 17);   // downloads
  PutText(r, 123, 30, "Likes doors");
  PutInt16(r, 183, 12);   // elapsed time on
  Put(r, 185, "931231");  // expiry
  return r;
}
inline std::string UsersFile() { return UsersFileRecord("ELSEWHERE") + UsersFileRecord("SPRINGFIELD, IL"); }

// PCBOARD.DAT: 119 lines and more, CR LF, line 29 naming the users file.
inline std::string PcboardDat(const std::string& usersPath, size_t lines = 140) {
  std::string text;
  for (size_t n = 1; n <= lines; ++n) {
    if (n == 1) text += "*** PCBoard Version 15.0 Data File ***";
    else if (n == 29) text += usersPath;
    else text += "LINE" + std::to_string(n);
    text += "\r\n";
  }
  return text;
}

// USERS.SYS: the 40-byte header, the 218-byte user record and the conference data after it.
inline std::string UsersSysTail() { return std::string("CONF\x01\x02\x03\x04\x05\x06\x00\xff\xfe\xfd", 14); }
inline std::string UsersSys() {
  std::string b(258, '\0');
  PutInt16(b, 0, 1500);  // version
  PutInt32(b, 2, 2);     // record number in the users file
  PutInt16(b, 6, 218);   // size of the record
  PutText(b, 8, 31, "", '\0');
  PutByte(b, 39, 0);  // not yet updated
  PutText(b, 40, 26, "John Q Public", '\0');
  PutText(b, 66, 25, "Springfield, IL", '\0');
  PutText(b, 91, 13, "secret", '\0');
  PutText(b, 104, 14, "555-123-4567", '\0');
  PutText(b, 118, 14, "555-765-4321", '\0');
  Put(b, 134, "11:11 ");
  PutByte(b, 140, 1);  // expert on
  Put(b, 141, "Z");
  PutInt16(b, 145, 110);  // security
  PutInt16(b, 147, 42);   // times on
  PutByte(b, 149, 24);    // page length
  PutInt16(b, 150, 4);
  PutInt16(b, 152, 17);
  PutInt32(b, 154, 123456);  // bytes down today
  PutText(b, 158, 31, "Likes doors", '\0');
  PutInt16(b, 220, 12);  // elapsed time on
  PutInt16(b, 226, 7);   // last conference
  PutInt32(b, 228, 9876543);
  PutInt32(b, 232, 456789);
  PutByte(b, 236, 0);
  PutInt32(b, 250, 321);  // messages read
  PutInt32(b, 254, 12);   // messages left
  return b + UsersSysTail();
}

}  // namespace pcb_fixture
