// flash.utils.ByteArray: each number, text and boolean written and read back in both byte orders,
// the bytes as written (by index), EOFError past the end, compress/uncompress round trips for each
// algorithm, and AMF3/AMF0 objects through writeObject and readObject.
#include <gtest/gtest.h>

#include "tests/avm2/run_abc.h"

namespace avm2test {
namespace {

const std::string kNew =
    "findpropstrict flash.utils::ByteArray\nconstructprop flash.utils::ByteArray 0\nsetlocal1\n";

std::string call(const std::string& method, const std::string& args = "", int count = 0) {
    return "getlocal1\n" + args + (args.empty() ? "" : "\n") + "callproperty " + method + " " +
           std::to_string(count) + "\n";
}
std::string callVoid(const std::string& method, const std::string& args = "", int count = 0) {
    return "getlocal1\n" + args + (args.empty() ? "" : "\n") + "callpropvoid " + method + " " +
           std::to_string(count) + "\n";
}
const std::string kRewind = "getlocal1\npushbyte 0\nsetproperty position\n";
const std::string kLittle = "getlocal1\npushstring \"littleEndian\"\nsetproperty endian\n";
// The bytes as "a,b,c" (each by index).
const std::string kBytes =
    "pushstring \"\"\nsetlocal2\npushbyte 0\nsetlocal3\nloop:\ngetlocal3\ngetlocal1\ngetproperty length\n"
    "ifge done\ngetlocal2\ngetlocal1\ngetlocal3\ngetproperty {pub}::[]\nadd\npushstring "
    "\",\"\nadd\nsetlocal2\n"
    "inclocal_i 3\njump loop\ndone:\ngetlocal2\n";

std::string run(const std::string& code) {
    RunResult r = runAbc(scriptOf(kNew + code + "\n" + kTrace + "returnvoid"));
    return r.message.empty() ? r.traced() : r.message;
}

TEST(ByteArray, NumbersAndTextRoundTrip) {
    struct Case {
        std::string write, read, expected;
    } cases[] = {
        {"writeByte", "readByte", "pushshort 200"}, // 200 reads back as a signed byte
        {"writeByte", "readUnsignedByte", "pushshort 200"},
        {"writeShort", "readShort", "pushint 40000"},
        {"writeShort", "readUnsignedShort", "pushint 40000"},
        {"writeInt", "readInt", "pushint -123456789"},
        {"writeUnsignedInt", "readUnsignedInt", "pushuint 4000000000"},
        {"writeFloat", "readFloat", "pushdouble 1.5"},
        {"writeDouble", "readDouble", "pushdouble 0.1"},
        {"writeBoolean", "readBoolean", "pushbyte 7"},
        {"writeUTF", "readUTF", "pushstring \"h\u00e9llo\""},
    };
    const char* expected[] = {"-56",        "200", "-25536", "40000", "-123456789",
                              "4000000000", "1.5", "0.1",    "true",  "h\u00e9llo"};
    for (size_t i = 0; i < std::size(cases); ++i)
        for (const std::string& order : {std::string(), kLittle}) {
            const Case& c = cases[i];
            std::string code = order + callVoid(c.write, c.expected, 1) + kRewind + call(c.read);
            EXPECT_EQ(run(code), expected[i]) << c.write << (order.empty() ? " big" : " little");
        }
}

TEST(ByteArray, BytesAsWritten) {
    const std::string cases[][2] = {
        {callVoid("writeInt", "pushint 258", 1) + kBytes, "0,0,1,2,"},
        {kLittle + callVoid("writeInt", "pushint 258", 1) + kBytes, "2,1,0,0,"},
        {callVoid("writeUTF", "pushstring \"ab\"", 1) + kBytes, "0,2,97,98,"},
        {callVoid("writeUTFBytes", "pushstring \"\u00e9\"", 1) + kBytes, "195,169,"},
        {callVoid("writeMultiByte", "pushstring \"\u00e9\"\npushstring \"iso-8859-1\"", 2) + kBytes, "233,"},
        {callVoid("writeMultiByte", "pushstring \"\u00e9\"\npushstring \"utf-8\"", 2) + kBytes, "195,169,"},
        {callVoid("writeMultiByte", "pushstring \"\u00e9x\"\npushstring \"iso-8859-1\"", 2) + kRewind +
             call("readMultiByte", "pushbyte 2\npushstring \"iso-8859-1\"", 2),
         "\u00e9x"},
        // Index writes grow the array; reads past it are undefined.
        {"getlocal1\npushbyte 2\npushshort 300\nsetproperty {pub}::[]\n" + kBytes, "0,0,44,"},
        {"getlocal1\npushbyte 5\ngetproperty {pub}::[]", "undefined"},
        // length, position and bytesAvailable.
        {callVoid("writeDouble", "pushbyte 1", 1) +
             "getlocal1\npushbyte 3\nsetproperty position\ngetlocal1\ngetproperty bytesAvailable\n"
             "getlocal1\ngetproperty length\nadd",
         "13"},
        {callVoid("writeInt", "pushbyte 1", 1) + callVoid("clear") + "getlocal1\ngetproperty length", "0"},
        {callVoid("writeUTFBytes", "pushstring \"text\"", 1) + call("toString"), "text"},
        // readBytes into another array, writeBytes from one.
        {callVoid("writeUTFBytes", "pushstring \"abcd\"", 1) +
             "getlocal1\npushbyte 1\nsetproperty position\nfindpropstrict flash.utils::ByteArray\n"
             "constructprop flash.utils::ByteArray 0\nsetlocal2\ngetlocal1\ngetlocal2\npushbyte 0\npushbyte "
             "2\n"
             "callpropvoid readBytes 3\ngetlocal2\ncallproperty toString 0",
         "bc"},
        {callVoid("writeUTFBytes", "pushstring \"abcd\"", 1) +
             "getlocal1\ngetlocal1\npushbyte 2\n"
             "callpropvoid writeBytes 2\ngetlocal1\ncallproperty toString 0",
         "abcdcd"},
        {"getlocal1\npushstring \"middle\"\nsetproperty endian\npushnull",
         "ArgumentError: Error #2008: Parameter endian must be one of the accepted values."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c[0]), c[1]) << c[0];
}

TEST(ByteArray, ReadingPastTheEndIsEOFError) {
    const std::string eof = "EOFError: Error #2030: End of file was encountered.";
    for (const char* read : {"readByte", "readShort", "readInt", "readDouble", "readUTF", "readObject"}) {
        std::string code = callVoid("writeByte", "pushbyte 9", 1) + kRewind + callVoid(read) +
                           (std::string(read) == "readByte" ? callVoid(read) : "") + "pushnull";
        EXPECT_EQ(run(code), eof) << read;
    }
    EXPECT_EQ(run(call("readUTFBytes", "pushbyte 1", 1)), eof);
    // What is thrown is an EOFError, which is an IOError.
    AbcAssembler a;
    a.method({.name = "init",
              .code = "getlocal0\npushscope\n" + kNew +
                      "from:\ngetlocal1\ncallproperty readInt 0\npop\nto:\n"
                      "returnvoid\nhandler:\ngetlex flash.errors::IOError\nistypelate\n" +
                      kTrace + "returnvoid",
              .handlers = {{"from", "to", "handler", "*", ""}}});
    a.script("init");
    EXPECT_EQ(runAbc(a).traced(), "true");
}

TEST(ByteArray, CompressRoundTrips) {
    const std::string fill =
        callVoid("writeUTFBytes", "pushstring \"spoolmar spoolmar spoolmar spoolmar spoolmar spoolmar\"", 1);
    for (const char* algorithm : {"", "zlib", "deflate", "lzma"}) {
        std::string a = *algorithm ? std::string("pushstring \"") + algorithm + "\"" : "";
        int n = *algorithm ? 1 : 0;
        std::string code = fill + callVoid("compress", a, n) +
                           "getlocal1\ngetproperty length\npushbyte 53\n"
                           "lessthan\n" +
                           kTrace + callVoid("uncompress", a, n) + call("toString");
        EXPECT_EQ(run(code), "true|spoolmar spoolmar spoolmar spoolmar spoolmar spoolmar") << algorithm;
    }
    // zlib's header: 0x78; LZMA's: properties, then the uncompressed size (53) little-endian.
    EXPECT_EQ(run(fill + callVoid("compress") + "getlocal1\npushbyte 0\ngetproperty {pub}::[]"), "120");
    EXPECT_EQ(run(fill + callVoid("compress", "pushstring \"lzma\"", 1) +
                  "getlocal1\npushbyte 5\ngetproperty {pub}::[]"),
              "53");
    EXPECT_EQ(run(fill + callVoid("inflate") + "pushnull"),
              "IOError: Error #2058: There was an error decompressing the data.");
}

TEST(ByteArray, ObjectsThroughAmf) {
    // { a: 1, list: [true, "x"] } written, read back and shown by JSON.
    const std::string value = "pushstring \"a\"\npushbyte 1\npushstring \"list\"\npushtrue\npushstring "
                              "\"x\"\nnewarray 2\nnewobject 2";
    const std::string show = "setlocal2\ngetlex JSON\ngetlocal2\ncallproperty stringify 1\n";
    for (const char* encoding : {"pushbyte 3", "pushbyte 0"}) {
        std::string code = "getlocal1\n" + std::string(encoding) + "\nsetproperty objectEncoding\n" +
                           callVoid("writeObject", value, 1) + kRewind + call("readObject") + show;
        EXPECT_EQ(run(code), "{\"a\":1,\"list\":[true,\"x\"]}") << encoding;
    }
    // AMF3 bytes of the integer 5 and of a string.
    EXPECT_EQ(run(callVoid("writeObject", "pushbyte 5", 1) + kBytes), "4,5,");
    EXPECT_EQ(run(callVoid("writeObject", "pushstring \"hi\"", 1) + kBytes), "6,5,104,105,");
    // A vector and a date come back as themselves.
    EXPECT_EQ(
        run(callVoid("writeObject",
                     "getlex __AS3__.vec::Vector\ngetlex int\napplytype 1\npushnull\npushbyte 4\npushbyte 5\n"
                     "newarray 2\ncall 1",
                     1) +
            kRewind + call("readObject") + "callproperty join 0"),
        "4,5");
    EXPECT_EQ(run(callVoid("writeObject", "findpropstrict Date\npushint 86400000\nconstructprop Date 1", 1) +
                  kRewind + call("readObject") + "callproperty getTime 0"),
              "86400000");
}

// An instance of a class registered with registerClassAlias goes out under its alias and comes back
// as an instance of the class, its variables set; getClassByAlias finds the class by the alias.
TEST(ByteArray, AliasedClassesComeBackAsThemselves) {
    const std::string make = "getlocal0\ngetlex Object\nnewclass P\ninitproperty P\n"
                             "findpropstrict flash.net::registerClassAlias\npushstring \"demo.P\"\ngetlex P\n"
                             "callpropvoid flash.net::registerClassAlias 2\n"
                             "findpropstrict P\nconstructprop P 0\ndup\npushbyte 3\nsetproperty x\ndup\n"
                             "pushstring \"q\"\nsetproperty y\nsetlocal2\n";
    const std::string readBack = "getlocal1\ngetlocal2\ncallpropvoid writeObject 1\n" + kRewind +
                                 "getlocal1\ncallproperty readObject 0\nsetlocal2\n"
                                 "getlocal2\ngetlex P\nistypelate\npushstring \" \"\nadd\ngetlocal2\n"
                                 "getproperty x\nadd\ngetlocal2\ngetproperty y\nadd\n";
    const std::string cases[][2] = {
        {readBack, "true 3q"},
        {"getlocal1\npushbyte 0\nsetproperty objectEncoding\n" + readBack, "true 3q"},
        // The alias is in the bytes: 0x0a, traits of 2 sealed members, then "demo.P" (length 6).
        {"getlocal1\ngetlocal2\ncallpropvoid writeObject 1\ngetlocal1\npushbyte 3\ngetproperty {pub}::[]\n",
         "100"},
        {"findpropstrict flash.net::getClassByAlias\npushstring \"demo.P\"\ncallproperty "
         "flash.net::getClassByAlias 1\ngetlex P\nstrictequals\n",
         "true"},
        {"findpropstrict flash.net::getClassByAlias\npushstring \"demo.Q\"\ncallproperty "
         "flash.net::getClassByAlias 1\n",
         "ReferenceError: Error #1014: Class demo.Q could not be found."},
    };
    for (const auto& c : cases) {
        AbcAssembler a;
        a.method({.name = "P", .code = "getlocal0\nconstructsuper 0\nreturnvoid"});
        a.method({.name = "cinit", .code = "returnvoid"});
        a.cls({.name = "P",
               .iinit = "P",
               .cinit = "cinit",
               .instanceTraits = {slot("x", "int"), slot("y", "String")}});
        a.method(
            {.name = "init", .code = "getlocal0\npushscope\n" + kNew + make + c[0] + kTrace + "returnvoid"});
        a.script("init", {classTrait("P", "P")});
        RunResult r = runAbc(a);
        EXPECT_EQ(r.message.empty() ? r.traced() : r.message, c[1]) << c[0];
    }
}

// A registered class implementing IExternalizable writes its own body after its alias and reads it
// back with readExternal from the same ByteArray; its writeExternal writes "k" and x, its
// readExternal reads them back and keeps x + 1000. The interfaces' methods are reached through the
// names compilers give them (flash.utils:IDataOutput::writeInt).
TEST(ByteArray, ExternalizableClassesWriteAndReadTheirOwnBody) {
    const std::string make =
        "getlocal0\ngetlex Object\nnewclass X\ninitproperty X\n"
        "findpropstrict flash.net::registerClassAlias\npushstring \"demo.X\"\ngetlex X\n"
        "callpropvoid flash.net::registerClassAlias 2\n"
        "findpropstrict X\nconstructprop X 0\ndup\npushbyte 5\nsetproperty x\nsetlocal2\n"
        "findpropstrict X\nconstructprop X 0\ndup\npushbyte 7\nsetproperty x\nsetlocal3\n";
    const std::string write = "getlocal1\nswap\ncallpropvoid writeObject 1\n" + kRewind;
    const std::string read = "getlocal1\ncallproperty readObject 0\n";
    const std::string vectorOfX = "getlex __AS3__.vec::Vector\ngetlex X\napplytype 1\n";
    const std::string cases[][2] = {
        {"getlocal2\n" + write + read +
             "dup\ngetlex X\nistypelate\npushstring \" \"\nadd\nswap\n"
             "getproperty x\nadd\npushstring \" \"\nadd\ngetlocal1\n"
             "getproperty bytesAvailable\nadd\n",
         "true 1005 0"},
        // 0x0a, traits 0x07 (inline, externalizable), "demo.X", then the body: writeUTF("k"), writeInt(5).
        {"getlocal2\n" + write + kBytes, "10,7,13,100,101,109,111,46,88,0,1,107,0,0,0,5,"},
        {"getlocal2\ngetlocal3\nnewarray 2\n" + write + read +
             "dup\npushbyte 0\ngetproperty {pub}::[]\n"
             "getproperty x\nswap\npushbyte 1\n"
             "getproperty {pub}::[]\ngetproperty x\n"
             "newarray 2\n",
         "1005,1007"},
        {vectorOfX + "construct 0\ndup\ngetlocal2\ncallpropvoid push 1\n" + write + read + "dup\n" +
             vectorOfX +
             "istypelate\npushstring \" \"\nadd\nswap\npushbyte 0\ngetproperty {pub}::[]\n"
             "getproperty x\nadd\n",
         "true 1005"},
        {"getlocal1\ngetlex flash.utils::IDataInput\nistypelate\ngetlocal1\ngetlex flash.utils::IDataOutput\n"
         "istypelate\nnewarray 2\n",
         "true,true"},
    };
    for (const auto& c : cases) {
        AbcAssembler a;
        a.ns("idi", NsKind::Namespace, "flash.utils:IDataInput");
        a.ns("ido", NsKind::Namespace, "flash.utils:IDataOutput");
        a.method({.name = "X", .code = "getlocal0\nconstructsuper 0\nreturnvoid"});
        a.method({.name = "cinit", .code = "returnvoid"});
        a.method({.name = "wx",
                  .params = {"*"},
                  .code = "getlocal1\npushstring \"k\"\ncallpropvoid ido::writeUTF 1\ngetlocal1\ngetlocal0\n"
                          "getproperty x\ncallpropvoid ido::writeInt 1\nreturnvoid"});
        a.method({.name = "rx",
                  .params = {"*"},
                  .code = "getlocal1\ncallpropvoid idi::readUTF 0\ngetlocal0\ngetlocal1\n"
                          "callproperty idi::readInt 0\npushshort 1000\nadd\nsetproperty x\nreturnvoid"});
        a.cls({.name = "X",
               .interfaces = {"flash.utils::IExternalizable"},
               .iinit = "X",
               .cinit = "cinit",
               .instanceTraits = {slot("x", "int"), methodTrait("writeExternal", "wx"),
                                  methodTrait("readExternal", "rx")}});
        a.method(
            {.name = "init", .code = "getlocal0\npushscope\n" + kNew + make + c[0] + kTrace + "returnvoid"});
        a.script("init", {classTrait("X", "X")});
        RunResult r = runAbc(a);
        EXPECT_EQ(r.message.empty() ? r.traced() : r.message, c[1]) << c[0];
    }
}

} // namespace
} // namespace avm2test
