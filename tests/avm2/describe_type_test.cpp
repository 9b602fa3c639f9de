// describeType's XML (as unindented text) for an instance, for its class, for a built-in and for null; and
// getQualifiedSuperclassName of script classes.
#include <gtest/gtest.h>

#include "tests/avm2/run_abc.h"

namespace avm2test {
namespace {

// pkg::Point extends Object { var x:int; const K:String; function sum(a:int, b:Number = 1):int;
// get/set size:uint; static var count:int } and pkg::Point3 extends Point.
RunResult describe(const std::string& what) {
    AbcAssembler a;
    a.method({.name = "Point", .params = {"int"}, .code = "getlocal0\nconstructsuper 0\nreturnvoid"});
    a.method({.name = "Point3", .code = "getlocal0\npushbyte 1\nconstructsuper 1\nreturnvoid"});
    a.method({.name = "cinit", .code = "returnvoid"});
    a.method({.name = "sum",
              .params = {"int", "Number"},
              .ret = "int",
              .optionals = {"int:1"},
              .code = "pushbyte 0\nreturnvalue"});
    a.method({.name = "getSize", .ret = "uint", .code = "pushbyte 0\nreturnvalue"});
    a.method({.name = "setSize", .params = {"uint"}, .code = "returnvoid"});
    a.cls({.name = "pkg::Point",
           .iinit = "Point",
           .cinit = "cinit",
           .instanceTraits = {slot("x", "int"), constant("K", "String", "str:k"), methodTrait("sum", "sum"),
                              methodTrait("size", "getSize", TraitKind::Getter),
                              methodTrait("size", "setSize", TraitKind::Setter)},
           .classTraits = {slot("count", "int")}});
    a.cls({.name = "pkg::Point3", .super = "pkg::Point", .iinit = "Point3", .cinit = "cinit"});
    a.method(
        {.name = "init",
         .code =
             "getlocal0\npushscope\ngetlocal0\ngetlex Object\nnewclass pkg::Point\ninitproperty "
             "pkg::Point\ngetlocal0\ngetlex pkg::Point\nnewclass pkg::Point3\ninitproperty pkg::Point3\n" +
             what + "\n" + kTrace + "returnvoid"});
    a.script("init", {classTrait("pkg::Point", "pkg::Point"), classTrait("pkg::Point3", "pkg::Point3")});
    return runAbc(a);
}

const std::string kPointMembers =
    "<constructor><parameter index=\"1\" type=\"int\" optional=\"false\"/></constructor>"
    "<constant name=\"K\" type=\"String\"/>"
    "<accessor name=\"size\" access=\"readwrite\" type=\"uint\" declaredBy=\"pkg::Point\"/>"
    "<method name=\"sum\" declaredBy=\"pkg::Point\" returnType=\"int\">"
    "<parameter index=\"1\" type=\"int\" optional=\"false\"/>"
    "<parameter index=\"2\" type=\"Number\" optional=\"true\"/></method>"
    "<variable name=\"x\" type=\"int\"/>";

// XML as printed with its indentation taken out.
std::string flat(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            out += text[i];
            continue;
        }
        while (i + 1 < text.size() && text[i + 1] == ' ')
            ++i;
    }
    return out;
}

TEST(DescribeType, DocumentsInstancesAndClasses) {
    const std::string cases[][2] = {
        {"findpropstrict flash.utils::describeType\nfindpropstrict pkg::Point\npushbyte 1\nconstructprop "
         "pkg::Point 1\ncallproperty flash.utils::describeType 1\ncallproperty toXMLString 0",
         "<type name=\"pkg::Point\" base=\"Object\" isDynamic=\"false\" isFinal=\"false\" isStatic=\"false\">"
         "<extendsClass type=\"Object\"/>" +
             kPointMembers + "</type>"},
        {"findpropstrict flash.utils::describeType\ngetlex pkg::Point\ncallproperty "
         "flash.utils::describeType 1",
         "<type name=\"pkg::Point\" base=\"Class\" isDynamic=\"true\" isFinal=\"true\" isStatic=\"true\">"
         "<extendsClass type=\"Class\"/><extendsClass type=\"Object\"/>"
         "<variable name=\"count\" type=\"int\"/>"
         "<accessor name=\"prototype\" access=\"readonly\" type=\"*\" declaredBy=\"Class\"/>"
         "<factory type=\"pkg::Point\"><extendsClass type=\"Object\"/>" +
             kPointMembers + "</factory></type>"},
        {"findpropstrict flash.utils::describeType\npushnull\ncallproperty flash.utils::describeType "
         "1\ncallproperty toXMLString 0",
         "<type name=\"null\" isDynamic=\"false\" isFinal=\"true\" isStatic=\"false\"/>"},
        {"findpropstrict flash.utils::describeType\npushbyte 3\ncallproperty flash.utils::describeType "
         "1\ncallproperty toXMLString 0",
         "<type name=\"int\" base=\"Object\" isDynamic=\"false\" isFinal=\"true\" isStatic=\"false\">"
         "<extendsClass type=\"Object\"/></type>"},
        {"findpropstrict flash.utils::getQualifiedSuperclassName\ngetlex pkg::Point3\n"
         "callproperty flash.utils::getQualifiedSuperclassName 1",
         "pkg::Point"},
        {"findpropstrict flash.utils::getQualifiedSuperclassName\nfindpropstrict pkg::Point3\nconstructprop "
         "pkg::Point3 0\ncallproperty flash.utils::getQualifiedSuperclassName 1",
         "pkg::Point"},
    };
    for (const auto& c : cases) {
        RunResult r = describe(c[0]);
        EXPECT_EQ(r.message, "") << c[0];
        EXPECT_EQ(flat(r.traced()), c[1]) << c[0];
    }
}

// Metadata the block keeps shows on the class and on each member (inherited ones too); members in a
// namespace of the program's own show with its uri; private ones do not show.
TEST(DescribeType, MetadataAndNamespacedMembers) {
    AbcAssembler a;
    a.ns("my", NsKind::Namespace, "urn:my");
    a.ns("priv", NsKind::Private, "");
    a.method({.name = "Tagged", .code = "getlocal0\nconstructsuper 0\nreturnvoid"});
    a.method({.name = "Sub", .code = "getlocal0\nconstructsuper 0\nreturnvoid"});
    a.method({.name = "cinit", .code = "returnvoid"});
    a.method({.name = "secret", .code = "returnvoid"});
    TraitDef x = slot("x", "int");
    x.metadata = {"Bindable event=change", "Inspectable"};
    TraitDef secret = methodTrait("my::secret", "secret");
    secret.metadata = {"Deprecated use"};
    a.cls({.name = "pkg::Tagged",
           .iinit = "Tagged",
           .cinit = "cinit",
           .instanceTraits = {x, secret, slot("priv::hidden", "int")}});
    a.cls({.name = "pkg::Sub", .super = "pkg::Tagged", .iinit = "Sub", .cinit = "cinit"});
    TraitDef cls = classTrait("pkg::Tagged", "pkg::Tagged");
    cls.metadata = {"Event name=ping type=flash.events.Event"};
    a.method(
        {.name = "init",
         .code = "getlocal0\npushscope\ngetlocal0\ngetlex Object\nnewclass pkg::Tagged\ninitproperty "
                 "pkg::Tagged\ngetlocal0\ngetlex pkg::Tagged\nnewclass pkg::Sub\ninitproperty pkg::Sub\n"
                 "findpropstrict flash.utils::describeType\nfindpropstrict pkg::Tagged\nconstructprop "
                 "pkg::Tagged 0\ncallproperty flash.utils::describeType 1\ncallproperty toXMLString 0\n" +
                 kTrace +
                 "findpropstrict flash.utils::describeType\nfindpropstrict pkg::Sub\nconstructprop "
                 "pkg::Sub 0\ncallproperty flash.utils::describeType 1\ngetproperty variable\n"
                 "callproperty toXMLString 0\n" +
                 kTrace + "returnvoid"});
    a.script("init", {cls, classTrait("pkg::Sub", "pkg::Sub")});
    RunResult r = runAbc(a);
    ASSERT_EQ(r.message, "");
    ASSERT_EQ(r.trace.size(), 2u);
    const std::string variable =
        "<variable name=\"x\" type=\"int\"><metadata name=\"Bindable\"><arg key=\"event\" "
        "value=\"change\"/></metadata><metadata name=\"Inspectable\"/></variable>";
    EXPECT_EQ(flat(r.trace[0]),
              "<type name=\"pkg::Tagged\" base=\"Object\" isDynamic=\"false\" isFinal=\"false\" "
              "isStatic=\"false\"><extendsClass type=\"Object\"/>"
              "<method name=\"secret\" uri=\"urn:my\" declaredBy=\"pkg::Tagged\" returnType=\"*\">"
              "<metadata name=\"Deprecated\"><arg key=\"\" value=\"use\"/></metadata></method>" +
                  variable +
                  "<metadata name=\"Event\"><arg key=\"name\" value=\"ping\"/><arg key=\"type\" "
                  "value=\"flash.events.Event\"/></metadata></type>");
    EXPECT_EQ(flat(r.trace[1]), variable);
}

} // namespace
} // namespace avm2test
