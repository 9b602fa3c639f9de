// E4X: XML and XMLList built from text, read and changed through the machine's own property
// instructions (getproperty, getdescendants, setproperty, deleteproperty, in, the filter loop the
// compiler emits with checkfilter and pushwith, for each), their methods, printing with and without
// prettyPrinting, QName and Namespace, and text the parser refuses. Documents are the ones the
// language's references use for their examples where they give one.
#include <gtest/gtest.h>

#include "engine/avm2/xml_convert.h"
#include "engine/avm2/xml_node.h"
#include "engine/avm2/xml_parser.h"
#include "tests/avm2/run_abc.h"

namespace avm2test {
namespace {

using spoolmar::avm2::Outcome;

// new XML(text), left on the stack.
std::string xml(const std::string& text) {
    return "getlex XML\npushstring \"" + text + "\"\nconstruct 1\n";
}

// The document is in local 1; `code` leaves the value to trace on the stack.
std::string on(const std::string& text, const std::string& code) {
    return xml(text) + "setlocal1\n" + code;
}

RunResult run(const std::string& code) {
    AbcAssembler a;
    a.ns("u", NsKind::Namespace, "http://u");
    a.method({.name = "init", .code = "getlocal0\npushscope\n" + code + "\n" + kTrace + "returnvoid"});
    a.script("init");
    return runAbc(a);
}

struct Case {
    std::string code;
    std::string traced;
};

void expectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        RunResult r = run(c.code);
        EXPECT_EQ(r.loadError, "") << c.code;
        EXPECT_EQ(r.message, "") << c.code;
        EXPECT_EQ(r.traced(), c.traced) << c.code;
    }
}

const std::string kOrder = "<order><item id='1'><menuName>burger</menuName><price>3.95</price></item>"
                           "<item id='2'><menuName>fries</menuName><price>1.45</price></item></order>";

const std::string kCustomer =
    "<order><customer><firstname>John</firstname><lastname>Doe</lastname></customer>"
    "<item><description>Big Screen Television</description><price>1299.99</price>"
    "<quantity>1</quantity></item></order>";

TEST(Xml, ParseAndPrint) {
    expectAll({
        {xml("<a>text</a>") + "callproperty toXMLString 0", "<a>text</a>"},
        {xml("<a><b>1</b><c/></a>") + "callproperty toXMLString 0", "<a>\n  <b>1</b>\n  <c/>\n</a>"},
        {xml("<a x='1' y=\"&lt;&amp;&quot;\"/>") + "callproperty toXMLString 0",
         "<a x=\"1\" y=\"&lt;&amp;&quot;\"/>"},
        {xml("<a>&lt;&#65;&#x42;&gt;</a>") + "callproperty toString 0", "<AB>"},
        {xml("<a><![CDATA[<not markup>]]></a>") + "callproperty toXMLString 0", "<a>&lt;not markup&gt;</a>"},
        {xml("<?xml version='1.0'?><!DOCTYPE a [<!ELEMENT a ANY>]><a/>") + "callproperty toXMLString 0",
         "<a/>"},
        {xml("<a>  spaced \t </a>") + "callproperty toString 0", "spaced"},
        {xml("<a><!-- note --><?pi body?><b/></a>") + "callproperty children 0\ncallproperty length 0", "1"},
        {xml("plain text") + "callproperty nodeKind 0", "text"},
        {xml("") + "callproperty toXMLString 0", ""},
        {xml("<p:a xmlns:p='http://p'><p:b/></p:a>") + "callproperty toXMLString 0",
         "<p:a xmlns:p=\"http://p\">\n  <p:b/>\n</p:a>"},
        {xml("<p:a xmlns:p='http://p'><p:b/></p:a>") + "callproperty children 0\ncallproperty toXMLString 0",
         "<p:b xmlns:p=\"http://p\"/>"},
        {xml("<a xmlns='http://d'><b/></a>") + "callproperty children 0\ncallproperty toXMLString 0",
         "<b xmlns=\"http://d\"/>"},
        {xml(kOrder) + "callproperty toXMLString 0",
         "<order>\n  <item id=\"1\">\n    <menuName>burger</menuName>\n    <price>3.95</price>\n  </item>\n"
         "  <item id=\"2\">\n    <menuName>fries</menuName>\n    <price>1.45</price>\n  </item>\n</order>"},
        // prettyIndent and prettyPrinting
        {"getlex XML\npushbyte 4\nsetproperty prettyIndent\n" + xml("<a><b/></a>") +
             "callproperty toXMLString 0",
         "<a>\n    <b/>\n</a>"},
        {"getlex XML\npushfalse\nsetproperty prettyPrinting\n" + xml("<a> <b>x</b> <c/> </a>") +
             "callproperty toXMLString 0",
         "<a><b>x</b><c/></a>"},
        // ignoreComments, ignoreProcessingInstructions, ignoreWhitespace off
        {"getlex XML\npushfalse\nsetproperty ignoreComments\n" + xml("<a><!-- c --><b/></a>") +
             "callproperty toXMLString 0",
         "<a>\n  <!-- c -->\n  <b/>\n</a>"},
        {"getlex XML\npushfalse\nsetproperty ignoreProcessingInstructions\n" + xml("<a><?go now?></a>") +
             "callproperty toXMLString 0",
         "<a>\n  <?go now?>\n</a>"},
        {"getlex XML\npushfalse\nsetproperty ignoreWhitespace\n" + xml("<a> <b/></a>") +
             "callproperty children 0\ncallproperty length 0",
         "2"},
        {"getlex XML\ncallproperty settings 0\ngetproperty prettyIndent", "2"},
        {"getlex XML\npushbyte 7\nsetproperty prettyIndent\ngetlex XML\ngetlex XML\n"
         "callproperty defaultSettings 0\ncallpropvoid setSettings 1\ngetlex XML\ngetproperty prettyIndent",
         "2"},
    });
}

TEST(Xml, ChildAndAttributeAccess) {
    expectAll({
        {on(kOrder, "getlocal1\ngetproperty item\npushbyte 0\ngetproperty {pub}::[]\ngetproperty menuName"),
         "burger"},
        {on(kOrder, "getlocal1\ngetproperty item\ngetproperty length\n"), ""},
        {on(kOrder, "getlocal1\ngetproperty item\ncallproperty length 0"), "2"},
        {on(kOrder, "getlocal1\ngetproperty item\ngetproperty @id\ncallproperty toXMLString 0"), "1\n2"},
        {on(kOrder, "getlocal1\ngetproperty item\npushbyte 1\ngetproperty {pub}::[]\ngetproperty @id"), "2"},
        {on(kOrder, "getlocal1\ngetproperty *\ncallproperty length 0"), "2"},
        {on("<a xmlns:u='http://u' x='1' u:y='2'/>", "getlocal1\ngetproperty @*\ncallproperty length 0"),
         "2"},
        {on("<a x='1' y='2'/>", "getlocal1\npushstring \"@y\"\ngetproperty {pub}::[]"), "2"},
        {on(kCustomer, "getlocal1\ngetproperty customer\ngetproperty firstname\npushstring \" \"\nadd\n"
                       "getlocal1\ngetproperty customer\ngetproperty lastname\nadd"),
         "John Doe"},
        {on(kCustomer, "getlocal1\ngetproperty item\ngetproperty price\ngetlocal1\ngetproperty item\n"
                       "getproperty quantity\nmultiply"),
         "1299.99"},
        {on(kOrder, "getlocal1\ngetdescendants price\ncallproperty toXMLString 0"),
         "<price>3.95</price>\n<price>1.45</price>"},
        {on(kOrder, "getlocal1\ngetdescendants @id\ncallproperty toString 0"), "12"},
        {on(kOrder, "getlocal1\ngetdescendants *\ncallproperty length 0"), "10"},
        {on(kOrder, "getlocal1\ngetproperty item\ngetdescendants menuName\ncallproperty length 0"), "2"},
        // namespaces: qualified names, a run-time namespace, the default namespace
        {on("<a xmlns:u='http://u'><u:b>in u</u:b><b>plain</b></a>", "getlocal1\ngetproperty u::b"), "in u"},
        {on("<a xmlns:u='http://u'><u:b>in u</u:b><b>plain</b></a>", "getlocal1\ngetproperty b"), "plain"},
        {on("<a xmlns:u='http://u'><u:b>in u</u:b></a>",
            "getlocal1\ngetlex Namespace\npushstring \"http://u\"\nconstruct 1\ngetproperty rt::b"),
         "in u"},
        {on("<a xmlns='http://d'><b>d</b></a>", "getlocal1\ngetproperty b\ncallproperty length 0"), "0"},
        {on("<a xmlns='http://d'><b>d</b></a>",
            "pushstring \"http://d\"\ndxnslate\ngetlocal1\ngetproperty b"),
         "d"},
        {"dxns \"http://d\"\n" + on("<a><b>d</b></a>", "getlocal1\ngetproperty b\ncallproperty name 0"),
         "http://d::b"},
        {on("<a xmlns:u='http://u' u:k='v'/>", "getlocal1\ngetproperty @u::k"), "v"},
        {on("<a xmlns:u='http://u'><u:b/><b/><c/></a>", "getlocal1\ngetproperty *::b\ncallproperty length 0"),
         "2"},
        {on("<a xmlns:u='http://u'><u:b><u:c/></u:b></a>", "getlocal1\ngetdescendants u::c\n"
                                                           "callproperty length 0"),
         "1"},
    });
}

TEST(Xml, Assignment) {
    expectAll({
        {on("<a/>", "getlocal1\npushstring \"x\"\nsetproperty b\ngetlocal1\ncallproperty toXMLString 0"),
         "<a>\n  <b>x</b>\n</a>"},
        {on("<a><b>1</b><b>2</b></a>",
            "getlocal1\npushstring \"3\"\nsetproperty b\ngetlocal1\ncallproperty toXMLString 0"),
         "<a>\n  <b>3</b>\n</a>"},
        {on("<a/>", "getlocal1\npushbyte 7\nsetproperty @n\ngetlocal1\ncallproperty toXMLString 0"),
         "<a n=\"7\"/>"},
        {on("<a n='1'/>", "getlocal1\npushbyte 2\nsetproperty @n\ngetlocal1\ngetproperty @n"), "2"},
        {on("<a/>", "getlocal1\ngetproperty b\npushstring \"deep\"\nsetproperty c\ngetlocal1\n"
                    "callproperty toXMLString 0"),
         "<a>\n  <b>\n    <c>deep</c>\n  </b>\n</a>"},
        {on("<a/>",
            "getlocal1\n" + xml("<b><c/></b>") + "setproperty b\ngetlocal1\ncallproperty toXMLString 0"),
         "<a>\n  <b>\n    <c/>\n  </b>\n</a>"},
        {on(kOrder, "getlocal1\ngetproperty item\npushbyte 0\ngetproperty {pub}::[]\npushbyte 2\n"
                    "setproperty @quantity\ngetlocal1\ngetproperty item\npushbyte 0\ngetproperty {pub}::[]\n"
                    "callproperty toXMLString 0"),
         "<item id=\"1\" quantity=\"2\">\n  <menuName>burger</menuName>\n  <price>3.95</price>\n</item>"},
        {on("<a><b/><c/><b/></a>", "getlocal1\ndeleteproperty b\npop\ngetlocal1\ncallproperty toXMLString 0"),
         "<a>\n  <c/>\n</a>"},
        {on("<a x='1' y='2'/>", "getlocal1\ndeleteproperty @x\npop\ngetlocal1\ncallproperty toXMLString 0"),
         "<a y=\"2\"/>"},
        {on(kOrder, "getlocal1\ngetproperty item\npushbyte 1\n" + xml("<item id='3'/>") +
                        "setproperty {pub}::[]\ngetlocal1\ngetproperty item\ngetproperty @id\n"
                        "callproperty toString 0"),
         "13"},
        {on("<a><b><c/></b></a>", "getlocal1\ngetproperty b\npushbyte 0\npushstring \"t\"\n"
                                  "setproperty {pub}::[]\ngetlocal1\ncallproperty toXMLString 0"),
         "<a>\n  <b>t</b>\n</a>"},
        {on(kOrder, "getlocal1\ngetproperty item\npushbyte 0\ndeleteproperty {pub}::[]\npop\ngetlocal1\n"
                    "getproperty item\ngetproperty menuName"),
         "fries"},
        {on("<a><b/></a>", "getlocal1\ndup\ngetproperty b\n" + xml("<c/>") +
                               "add\nsetproperty b\n"
                               "getlocal1\ncallproperty toXMLString 0"),
         "<a>\n  <b/>\n  <c/>\n</a>"},
        {on("<a><b/><c/></a>", "getlocal1\ngetproperty *\npushbyte 0\ndeleteproperty {pub}::[]\npop\n"
                               "getlocal1\ncallproperty toXMLString 0"),
         "<a>\n  <c/>\n</a>"},
        {on("<a><b/></a>", "pushstring \"b\"\ngetlocal1\nin\npushstring \"z\"\ngetlocal1\nin\nnewarray 2"),
         "true,false"},
        {on("<a n='1'/>", "pushstring \"@n\"\ngetlocal1\nin"), "true"},
        {on("<a n='1'><b/></a>", "getlocal1\npushstring \"@n\"\ncallproperty hasOwnProperty 1\ngetlocal1\n"
                                 "pushstring \"b\"\ncallproperty hasOwnProperty 1\ngetlocal1\n"
                                 "pushstring \"name\"\ncallproperty hasOwnProperty 1\nnewarray 3"),
         "true,true,false"},
        {on("<a><b/><b/></a>", "getlocal1\npushstring \"0\"\ncallproperty propertyIsEnumerable 1\n"
                               "getlocal1\ngetproperty b\npushbyte 2\ncallproperty propertyIsEnumerable 1\n"
                               "newarray 2"),
         "true,false"},
        {on("<a xmlns:u='http://u'><u:b>q</u:b><b>p</b></a>",
            "getlocal1\ngetlex QName\npushstring \"http://u\"\npushstring \"b\"\nconstruct 2\n"
            "getproperty {pub}::[]"),
         "q"},
        {on("<a xmlns:u='http://u'><u:b>q</u:b><b>p</b></a>",
            "getlocal1\ngetlex QName\npushnull\npushstring \"b\"\nconstruct 2\ngetproperty {pub}::[]\n"
            "callproperty length 0"),
         "2"},
    });
}

TEST(Xml, Methods) {
    expectAll({
        {on("<a/>", "getlocal1\n" + xml("<b/>") +
                        "callproperty appendChild 1\npushstring \"t\"\n"
                        "callproperty appendChild 1\n" +
                        xml("<c/>") + "callproperty prependChild 1\ncallproperty toXMLString 0"),
         "<a>\n  <c/>\n  <b/>\n  t\n</a>"},
        {on("<a><b/><d/></a>", "getlocal1\ngetlocal1\ngetproperty b\n" + xml("<c/>") +
                                   "callproperty insertChildAfter 2\ngetlocal1\ngetproperty b\n" +
                                   xml("<z/>") +
                                   "callproperty insertChildBefore 2\ncallproperty toXMLString 0"),
         "<a>\n  <z/>\n  <b/>\n  <c/>\n  <d/>\n</a>"},
        {on("<a><b/><c/></a>", "getlocal1\npushstring \"b\"\n" + xml("<x/>") +
                                   "callproperty replace 2\ncallproperty toXMLString 0"),
         "<a>\n  <x/>\n  <c/>\n</a>"},
        {on("<a><b/><c/></a>", "getlocal1\npushstring \"only\"\ncallproperty setChildren 1\n"
                               "callproperty toXMLString 0"),
         "<a>only</a>"},
        {on("<a><b/><c>t</c></a>", "getlocal1\ngetproperty c\ncallproperty childIndex 0"), "1"},
        {on("<a><b/><c>t</c></a>", "getlocal1\ncallproperty hasComplexContent 0\ngetlocal1\n"
                                   "getproperty c\ncallproperty hasSimpleContent 0\nnewarray 2"),
         "true,true"},
        {on("<a><b>x</b></a>", "getlocal1\ngetproperty b\ncallproperty parent 0\ncallproperty localName 0"),
         "a"},
        {on("<a x='1'>t<!--c--></a>", "getlocal1\npushstring \"x\"\ncallproperty attribute 1\n"
                                      "callproperty nodeKind 0\ngetlocal1\ncallproperty text 0\n"
                                      "callproperty nodeKind 0\nnewarray 2"),
         "attribute,text"},
        {on("<a><b/>x<c/></a>",
            "getlocal1\npushstring \"*\"\ncallproperty elements 1\ncallproperty length 0"),
         "2"},
        {on("<a><b><b/></b></a>", "getlocal1\npushstring \"b\"\ncallproperty descendants 1\n"
                                  "callproperty length 0"),
         "2"},
        {on("<a><b/><c/></a>", "getlocal1\npushbyte 1\ncallproperty child 1\ncallproperty name 0"), "c"},
        {on("<a/>", "getlocal1\npushstring \"b\"\ncallproperty setName 1\ngetlocal1\npushstring \"c\"\n"
                    "callproperty setLocalName 1\ngetlocal1\ncallproperty toXMLString 0"),
         "<c/>"},
        {on("<a><b>x</b></a>", "getlocal1\ncallproperty copy 0\ndup\npushstring \"y\"\nsetproperty b\n"
                               "getproperty b\ngetlocal1\ngetproperty b\nnewarray 2"),
         "y,x"},
        {on("<a>x</a>", "getlocal1\ncallproperty normalize 0\ngetlocal1\npushstring \"y\"\n"
                        "callproperty appendChild 1\ncallproperty normalize 0\ncallproperty children 0\n"
                        "callproperty length 0"),
         "1"},
        {on("<p:a xmlns:p='http://p'/>", "getlocal1\ncallproperty namespace 0\ngetproperty prefix\n"
                                         "getlocal1\ncallproperty namespace 0\ngetproperty uri\nnewarray 2"),
         "p,http://p"},
        {on("<a xmlns:p='http://p'/>", "getlocal1\ncallproperty namespaceDeclarations 0\ngetproperty length"),
         "1"},
        {on("<a/>", "getlocal1\ngetlex Namespace\npushstring \"q\"\npushstring \"http://q\"\nconstruct 2\n"
                    "callproperty addNamespace 1\ncallproperty toXMLString 0"),
         "<a xmlns:q=\"http://q\"/>"},
        {on("<a><b>x</b></a>", "getlocal1\ngetproperty b\npushstring \"b\"\ncallproperty contains 1"),
         "false"},
        {on("<a>hello</a>", "getlocal1\ncallproperty toUpperCase 0"), "HELLO"},
        {on("<a><b>1</b></a>", "getlocal1\ngetproperty b\ncallproperty charAt 0"), "1"},
    });
}

// The examples of the language's guide to assembling and transforming XML.
TEST(Xml, AssemblingAndTransformingExamples) {
    const std::string print = "getlocal1\ncallproperty toXMLString 0";
    expectAll({
        {on("<body></body>", "getlocal1\n" + xml("<p>Line 1</p>") + "callproperty appendChild 1\n" +
                                 xml("<p>Line 2</p>") + "callproperty appendChild 1\n" +
                                 xml("<p>Line 0</p>") + "callproperty prependChild 1\nsetlocal1\n" + print),
         "<body>\n  <p>Line 0</p>\n  <p>Line 1</p>\n  <p>Line 2</p>\n</body>"},
        {on("<body><p>Paragraph 1</p><p>Paragraph 2</p></body>",
            "getlocal1\ngetlocal1\ngetproperty p\npushbyte 0\ngetproperty {pub}::[]\n" +
                xml("<p>Paragraph 1.5</p>") +
                "callproperty insertChildAfter 2\nsetlocal1\ngetlocal1\ngetlocal1\ngetproperty p\n"
                "pushbyte 2\ngetproperty {pub}::[]\n" +
                xml("<p>Paragraph 1.75</p>") + "callproperty insertChildBefore 2\nsetlocal1\n" + print),
         "<body>\n  <p>Paragraph 1</p>\n  <p>Paragraph 1.5</p>\n  <p>Paragraph 1.75</p>\n"
         "  <p>Paragraph 2</p>\n</body>"},
        {on("<employee><lastname>Smith</lastname></employee>",
            "getlocal1\npushstring \"Jean\"\nsetproperty firstname\ngetlocal1\npushstring \"239\"\n"
            "setproperty @id\n" +
                print),
         "<employee id=\"239\">\n  <lastname>Smith</lastname>\n  <firstname>Jean</firstname>\n</employee>"},
        // <employee id={ids[i]}><last>{names[i][0]}</last></employee>, as the compiler writes a literal
        {"getlex XML\npushstring \"<employee id=\"\"\npushshort 121\nesc_xattr\nadd\n"
         "pushstring \"\"><last>\"\nadd\npushstring \"Murphy & Co\"\nesc_xelem\nadd\n"
         "pushstring \"</last></employee>\"\nadd\nconstruct 1\ncallproperty toXMLString 0",
         "<employee id=\"121\">\n  <last>Murphy &amp; Co</last>\n</employee>"},
        {on("<body><p>1</p></body>",
            "getlocal1\npushnull\n" + xml("<p>0</p>") + "callproperty insertChildAfter 2\npop\ngetlocal1\n" +
                xml("<q/>") + xml("<p>2</p>") + "callproperty insertChildAfter 2\n" + kTrace + print),
         "undefined|<body>\n  <p>0</p>\n  <p>1</p>\n</body>"},
    });
}

TEST(Xml, ListsAndOperators) {
    expectAll({
        {xml("<a/>") + xml("<b/>") + "add\ncallproperty toXMLString 0", "<a/>\n<b/>"},
        {xml("<a/>") + xml("<b/>") + "add\n" + xml("<c/>") + "add\ncallproperty length 0", "3"},
        {xml("<a/>") + "typeof", "xml"},
        {xml("<a/>") + "getproperty b\ntypeof", "xml"},
        {xml("<a>1</a>") + xml("<a>1</a>") + "equals\n" + xml("<a>1</a>") + xml("<b>1</b>") +
             "equals\nnewarray 2",
         "true,false"},
        {xml("<a>1</a>") + "pushstring \"1\"\nequals\n" + xml("<a>1</a>") + "dup\nstrictequals\nnewarray 2",
         "true,true"},
        {on("<a x='5'/>", "getlocal1\ngetproperty @x\npushbyte 5\nequals"), "true"},
        {"getlex XMLList\npushstring \"<a/><b/>\"\nconstruct 1\ncallproperty length 0", "2"},
        {on("<a><b>1</b></a>", "getlocal1\ngetproperty b\ncoerce XML\ncallproperty nodeKind 0\ngetlocal1\n"
                               "coerce XMLList\ncallproperty length 0\nnewarray 2"),
         "element,1"},
        {"getlex XMLList\npushstring \"<a>1</a><b>2</b>\"\nconstruct 1\ncallproperty toString 0",
         "<a>1</a>\n<b>2</b>"},
        {"getlex XMLList\npushstring \"<a>1</a><b>2</b>\"\nconstruct 1\ncallproperty text 0\n"
         "callproperty toString 0",
         "12"},
        {"pushstring \"<b>&x</b>\"\nesc_xelem\npushstring \"a\"b<\"\nesc_xattr\nnewarray 2",
         "&lt;b&gt;&amp;x&lt;/b&gt;,a&quot;b&lt;"},
        {xml("<b>x</b>") + "esc_xelem", "<b>x</b>"},
        {on("<a/>", "getlex XML\npushnull\ngetlocal1\ncall 1\ngetlocal1\nstrictequals\ngetlex XML\n"
                    "getlocal1\nconstruct 1\ngetlocal1\nstrictequals\nnewarray 2"),
         "true,false"},
        {"getlex QName\npushstring \"http://q\"\npushstring \"n\"\nconstruct 2\ndup\ngetproperty uri\nswap\n"
         "getproperty localName\nnewarray 2",
         "http://q,n"},
        {"getlex QName\ngetlex QName\npushstring \"http://q\"\npushstring \"n\"\nconstruct 2\nconstruct 1\n"
         "callproperty toString 0",
         "http://q::n"},
        {"getlex Namespace\npushstring \"p\"\npushstring \"http://p\"\nconstruct 2\ndup\ngetproperty prefix\n"
         "swap\ngetproperty uri\nnewarray 2",
         "p,http://p"},
    });
}

// x.item.(@id == "2").menuName, as the compiler writes the filter: a result list filled by index
// while hasnext2 walks the source and each item is the scope of the predicate.
const std::string kFilterById = R"(getlocal1
getproperty item
checkfilter
setlocal2
pushbyte 0
setlocal3
getlex XMLList
construct 0
setlocal 4
pushbyte 0
setlocal 5
jump test
loop:
getlocal2
getlocal3
nextvalue
dup
setlocal 6
pushwith
findpropstrict @id
getproperty @id
pushstring "2"
equals
popscope
iffalse test
getlocal 4
getlocal 5
getlocal 6
setproperty {pub}::[]
inclocal_i 5
test:
hasnext2 2 3
iftrue loop
getlocal 4
getproperty menuName
)";

// for each (var p in x..price) s += p + ";"
const std::string kForEach = R"(getlocal1
getdescendants price
setlocal2
pushbyte 0
setlocal3
pushstring ""
setlocal 4
jump test
loop:
getlocal 4
getlocal2
getlocal3
nextvalue
add
pushstring ";"
add
setlocal 4
test:
hasnext2 2 3
iftrue loop
getlocal 4
)";

// x.item.(menuName == "burger").price
const std::string kFilterByChild = R"(getlocal1
getproperty item
checkfilter
setlocal2
pushbyte 0
setlocal3
getlex XMLList
construct 0
setlocal 4
pushbyte 0
setlocal 5
jump test
loop:
getlocal2
getlocal3
nextvalue
dup
setlocal 6
pushwith
getlex menuName
pushstring "burger"
equals
popscope
iffalse test
getlocal 4
getlocal 5
getlocal 6
setproperty {pub}::[]
inclocal_i 5
test:
hasnext2 2 3
iftrue loop
getlocal 4
getproperty price
)";

TEST(Xml, DefaultNamespaceEndsWithTheMethodThatSetIt) {
    AbcAssembler a;
    a.method({.name = "setsDxns",
              .flags = 0x40,
              .code = "dxns \"http://d\"\n" + on("<a><b/></a>", "getlocal1\ngetproperty b\n"
                                                                "callproperty name 0\nreturnvalue")});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\nnewfunction setsDxns\npushnull\ncall 0\n" + kTrace +
                      on("<a><b/></a>", "getlocal1\ngetproperty b\ncallproperty name 0\n") + kTrace +
                      "returnvoid"});
    a.script("init");
    RunResult r = runAbc(a);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.traced(), "http://d::b|b");
}

// The default namespace belongs to the activation that set it: a function made inside that
// activation starts with it, a function it merely calls does not.
TEST(Xml, DefaultNamespaceIsHeldPerActivation) {
    const std::string read = on("<a><b/></a>", "getlocal1\ngetproperty b\ncallproperty name 0\n");
    AbcAssembler a;
    a.method({.name = "nested", .code = read + "returnvalue"});
    a.method({.name = "plain", .code = read + "returnvalue"});
    a.method({.name = "setsDxns",
              .flags = 0x40,
              .code = "getlocal0\npushscope\ndxns \"http://d\"\nnewfunction nested\npushnull\ncall 0\n" +
                      kTrace + "findpropstrict plain\ncallproperty plain 0\n" + kTrace + read + kTrace +
                      "returnvoid"});
    a.method({.name = "init",
              .code = "getlocal0\npushscope\nnewfunction setsDxns\npushnull\ncall 0\npop\n" + read + kTrace +
                      "returnvoid"});
    a.script("init", {methodTrait("plain", "plain")});
    RunResult r = runAbc(a);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.traced(), "http://d::b|b|http://d::b|b");
}

// appendChild of a node that has a parent: the node's parent becomes the new one and the old parent
// still lists it (ECMA-357's [[Replace]] takes nothing out of the old parent), so both trees share it.
TEST(Xml, AppendedNodeStaysInItsOldParent) {
    // Local 1 is <a><b/></a>, local 2 is <y/>; b is appended to y.
    const std::string made =
        on("<a><b/></a>", xml("<y/>") + "setlocal2\ngetlocal2\ngetlocal1\ngetproperty b\n"
                                        "callproperty appendChild 1\npop\n");
    expectAll({
        {made + "getlocal1\ncallproperty children 0\ncallproperty length 0", "1"},
        {made + "getlocal2\ncallproperty children 0\ncallproperty length 0", "1"},
        {made + "getlocal1\ngetproperty b\ncallproperty parent 0\ngetlocal2\nstrictequals", "true"},
        {made + "getlocal2\ngetproperty b\npushstring \"1\"\nsetproperty @k\ngetlocal1\ngetproperty b\n"
                "getproperty @k",
         "1"},
        {on("<a><b/></a>", "getlocal1\ngetlocal1\ngetproperty b\ncallproperty appendChild 1\n"
                           "callproperty children 0\ncallproperty length 0"),
         "2"},
    });
}

// Assigning through a namespace the document does not declare: what is made has the namespace's
// prefix, declared where it is printed.
TEST(Xml, AssignedNamesKeepTheirNamespacePrefix) {
    const std::string ns = "getlex Namespace\npushstring \"p\"\npushstring \"http://p\"\nconstruct 2\n";
    const std::string qname = "getlex QName\n" + ns + "pushstring \"b\"\nconstruct 2\n";
    expectAll({
        {on("<a/>", "getlocal1\n" + ns +
                        "pushstring \"v\"\nsetproperty rt::b\ngetlocal1\n"
                        "callproperty toXMLString 0"),
         "<a>\n  <p:b xmlns:p=\"http://p\">v</p:b>\n</a>"},
        {on("<a/>", "getlocal1\n" + ns +
                        "pushstring \"1\"\nsetproperty @rt::k\ngetlocal1\n"
                        "callproperty toXMLString 0"),
         "<a xmlns:p=\"http://p\" p:k=\"1\"/>"},
        {on("<a/>", "getlocal1\n" + qname +
                        "pushstring \"v\"\nsetproperty {pub}::[]\ngetlocal1\n"
                        "getproperty *\ncallproperty name 0\ncallproperty toString 0"),
         "http://p::b"},
        {on("<a/>", "getlocal1\n" + qname +
                        "pushstring \"v\"\nsetproperty {pub}::[]\ngetlocal1\n"
                        "callproperty toXMLString 0"),
         "<a>\n  <p:b xmlns:p=\"http://p\">v</p:b>\n</a>"},
    });
}

TEST(Xml, FilterAndForEach) {
    expectAll({
        {on(kOrder, kFilterById), "fries"},
        {on(kOrder, kFilterByChild), "3.95"},
        {on(kOrder, kForEach), "3.95;1.45;"},
        {on(kOrder, "getlocal1\ngetproperty item\nsetlocal2\npushbyte 0\nsetlocal3\ngetlocal2\ngetlocal3\n"
                    "hasnext2 2 3\npop\ngetlocal2\ngetlocal3\nnextname"),
         "0"},
    });
    RunResult r = run("pushbyte 1\ncheckfilter");
    EXPECT_EQ(r.message, "TypeError: Error #1123: Filter operator not supported on type int.");
    r = run("newobject 0\ngetdescendants a");
    EXPECT_EQ(r.message, "TypeError: Error #1016: Descendants operator (..) not supported on type Object.");
}

TEST(Xml, RefusedText) {
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    const std::string cases[][2] = {
        {"<a><b></a>", "TypeError: Error #1085: The element type \"b\" must be terminated by the matching "
                       "end-tag \"</b>\"."},
        {"<a>", "TypeError: Error #1085: The element type \"a\" must be terminated by the matching end-tag "
                "\"</a>\"."},
        {"<a/><b/>", "TypeError: Error #1088: The markup in the document following the root element must be "
                     "well-formed."},
        {"<a x=1/>", "TypeError: Error #1090: XML parser failure: element is malformed."},
        {"<a x='1' x='2'/>",
         "TypeError: Error #1104: Attribute \"x\" was already specified for element \"a\"."},
        {"<a><!-- open", "TypeError: Error #1094: XML parser failure: Unterminated comment."},
        {"<a><![CDATA[ open", "TypeError: Error #1091: XML parser failure: Unterminated CDATA section."},
        {"<a x='open", "TypeError: Error #1095: XML parser failure: Unterminated attribute."},
        {"<p:a/>", "TypeError: Error #1083: The prefix \"p\" for element \"a\" is not bound."},
        {"<a><?pi", "TypeError: Error #1097: XML parser failure: Unterminated processing instruction."},
        {deep, "TypeError: Error #1090: XML parser failure: elements nest more than 256 levels deep."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(xml(c[0])).message, c[1]) << c[0];
    RunResult r = run(on("<a><b><c/></b></a>", "getlocal1\ngetproperty b\ngetproperty c\ngetlocal1\n"
                                               "callproperty appendChild 1"));
    EXPECT_EQ(r.message, "TypeError: Error #1118: Illegal cyclical loop between nodes.");
    r = run(on("<a/>", "getlocal1\npushbyte 0\npushbyte 1\nsetproperty {pub}::[]\npushnull"));
    EXPECT_EQ(r.message, "TypeError: Error #1087: Assignment to indexed XML is not allowed.");
}

TEST(Xml, ParserLimitsAlone) {
    using namespace spoolmar::avm2;
    XmlParseOptions o;
    std::u16string wide(kMaxXmlTextUnits + 1, u' ');
    EXPECT_EQ(ParseXml(wide, o).error.id, 1090);
    std::u16string many;
    for (size_t i = 0; i < kMaxXmlNodes / 2 + 10; ++i)
        many += u"<a x='1'/>";
    ParsedXml p = ParseXml(many, o);
    EXPECT_EQ(p.error.message,
              "XML parser failure: the text makes more than " + std::to_string(kMaxXmlNodes) + " nodes.");
    EXPECT_TRUE(p.nodes.empty());
    // Wide elements are read in time linear in their attributes; namespaces in scope are bounded.
    std::u16string wideElement = u"<a";
    for (int i = 0; i < 100000; ++i) {
        std::string n = std::to_string(i);
        wideElement += u" a" + std::u16string(n.begin(), n.end()) + u"=''";
    }
    EXPECT_TRUE(ParseXml(wideElement + u"/>", o).ok());
    EXPECT_EQ(ParseXml(wideElement + u" a99999='x'/>", o).error.id, 1104);
    std::u16string declarations = u"<a";
    for (size_t i = 0; i <= kMaxXmlNamespaces; ++i) {
        std::string n = std::to_string(i);
        declarations += u" xmlns:p" + std::u16string(n.begin(), n.end()) + u"='http://p'";
    }
    EXPECT_EQ(ParseXml(declarations + u"/>", o).error.message, "XML parser failure: more than " +
                                                                   std::to_string(kMaxXmlNamespaces) +
                                                                   " namespaces are declared in scope.");
    ParsedXml ok = ParseXml(u"<r xmlns:q='http://q'><q:e q:k='v'>t</q:e></r>", o);
    ASSERT_TRUE(ok.ok());
    ASSERT_EQ(ok.nodes.size(), 3u);
    EXPECT_EQ(ok.nodes[1].uri, u"http://q");
    EXPECT_EQ(ok.nodes[1].attrs[0].uri, u"http://q");
    EXPECT_EQ(ok.nodes[2].parent, 1);
}

TEST(Xml, EveryPrefixOfADocumentIsReadOrRefused) {
    using namespace spoolmar::avm2;
    const std::u16string doc = u"<?xml version='1.0'?><!DOCTYPE r [<!ELEMENT r ANY>]><r xmlns:p='http://p' "
                               u"a=\"1&amp;\"><p:e p:k='v'>t&#x41;<![CDATA[c]]><!--n--><?pi x?></p:e></r>";
    XmlParseOptions o;
    o.ignoreComments = false;
    o.ignoreInstructions = false;
    int refused = 0;
    for (size_t n = 0; n <= doc.size(); ++n) {
        ParsedXml p = ParseXml(doc.substr(0, n), o);
        if (!p.ok()) {
            ++refused;
            EXPECT_TRUE(p.nodes.empty());
            EXPECT_FALSE(p.error.message.empty());
        }
    }
    ParsedXml whole = ParseXml(doc, o);
    ASSERT_TRUE(whole.ok()) << whole.error.message;
    EXPECT_EQ(whole.nodes.size(), 6u); // r, e, two texts, the comment, the instruction
    EXPECT_EQ(whole.nodes[0].attrs[0].value, u"1&");
    EXPECT_GT(refused, 100);
}

// Collections run while lists read from a document are all that hold it: the items, their parents
// and their text stay, however much XML is made and dropped meanwhile.
TEST(Xml, TreesSurviveCollections) {
    std::string big = "<order>";
    for (int i = 0; i < 1000; ++i)
        big += "<item id='" + std::to_string(i) + "'><menuName>m</menuName><price>1</price></item>";
    big += "</order>";
    RunResult r = run(on(kOrder, R"(getlocal1
getproperty item
setlocal3
kill 1
pushbyte 100
setlocal2
loop:
getlex XML
pushstring ")" + big + R"("
construct 1
getproperty item
pop
declocal_i 2
getlocal2
pushbyte 0
ifgt loop
getlocal3
pushbyte 1
getproperty {pub}::[]
dup
getproperty menuName
swap
callproperty parent 0
callproperty childIndex 0
newarray 2
)"));
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.traced(), "fries,-1");
}

TEST(Xml, FromTextForNatives) {
    using namespace spoolmar::avm2;
    Machine m;
    Outcome o =
        m.callFunction(Value::object(m.newNative(
                           "build",
                           [](Machine& mm, Value, std::span<const Value>) {
                               XmlObject* x = xmlFromText(mm, u"<type name='Foo'><method/></type>");
                               return Value::string(mm.toString(mm.getPublic(Value::object(x), "@name")));
                           },
                           0)),
                       Value());
    ASSERT_TRUE(o.ok()) << o.message;
    EXPECT_EQ(m.toUtf8(o.value), "Foo");
}

} // namespace
} // namespace avm2test
