// The settings document (cfg/config.xml), its loads from the local file and
// the maker's server, the tool paths, and the XML wrapper they rest on.
#include "testenv.h"

#include "app/config.h"
#include "common/settingsstore.h"
#include "common/xdgapps.h"
#include "common/xmldoc.h"

#include <QDeadlineTimer>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <unistd.h>

namespace {
using testenv::readAll;
using testenv::writeFile;

QString localConfig() { return testenv::programDir() + QStringLiteral("cfg/config.xml"); }



// Deletes one key from the settings store and syncs at once, so the removal is written out before
// the next test step reads the store.
void removeStored(const QString &key)
{
    auto s = settingsstore::open();
    s->remove(key);
    s->sync();
}

// The defaults as the program must give them for a maker folder.
AppSettings expectedDefaults(const QString &maker)
{
    AppSettings s;
    s.homeUrl = maker + QStringLiteral("index.html");
    s.updateMemo = maker + QStringLiteral("updatememo.html");
    s.serverVer = QStringLiteral("0");
    // pdm and pdmFull default to an empty url with a 100% by 36% frame; home and data stay
    // default-constructed, so their width and height are empty.
    s.ad.pdm = {QString(), QStringLiteral("100%"), QStringLiteral("36%")};
    s.ad.pdmFull = {QString(), QStringLiteral("100%"), QStringLiteral("36%")};
    return s;
}

QString localMaker() { return QStringLiteral("file://") + testenv::programDir() + QStringLiteral("help/"); }

QString frame(const RADDtl &d) { return d.url + QLatin1Char('|') + d.width + QLatin1Char('|') + d.height; }

// One value of the settings by a short key, so that a table row can name it.
QString field(const AppSettings &s, const QString &key)
{
    // Keys are compared exactly, case included. An unknown key yields a marker text that matches
    // no expected value, so a typo in a table row fails the comparison instead of passing.
    if (key == QLatin1String("homeUrl")) return s.homeUrl;
    if (key == QLatin1String("updateMemo")) return s.updateMemo;
    if (key == QLatin1String("serverVer")) return s.serverVer;
    if (key == QLatin1String("runURL")) return s.runURL;
    if (key == QLatin1String("recommenderURL")) return s.recommenderURL;
    if (key == QLatin1String("updateXML")) return s.updateXML;
    if (key == QLatin1String("ad.top")) return s.ad.top;
    if (key == QLatin1String("ad.home")) return frame(s.ad.home);
    if (key == QLatin1String("ad.pdm")) return frame(s.ad.pdm);
    if (key == QLatin1String("ad.pdmFull")) return frame(s.ad.pdmFull);
    if (key == QLatin1String("ad.data")) return frame(s.ad.data);
    return QStringLiteral("<unknown key %1>").arg(key);
}

// A valid document whose values all differ from the defaults, so a later failing load visibly
// replaces them.
const QByteArray kGoodDoc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<config><dtl><homeUrl>http://maker.example/</homeUrl>"
                            "<serverVer>1.03</serverVer><AD><top>http://maker.example/ad.html</top></AD></dtl></config>\n";

const QByteArray kGbChinese = "\xd6\xd0\xce\xc4\xc9\xe8\xd6\xc3"; // 中文设置 in GB2312

// Serves one HTTP GET on a loopback port and answers after a delay.
class SlowHttpServer
{
public:
    // Only stores the answer and the delay; nothing listens until start is called.
    SlowHttpServer(QByteArray body, int delayMs) : m_body(std::move(body)), m_delayMs(delayMs) {}
    ~SlowHttpServer()
    {
        // m_thread stays null if start was never called. Otherwise the serve thread gets up to 30
        // s to finish before it is deleted.
        if (m_thread) {
            m_thread->wait(30000);
            delete m_thread;
        }
    }

    bool start()
    {
        // serve runs on its own thread because the test thread is blocked inside loadSettings
        // while the request is handled. start polls every 5 ms, for at most 10 s, until serve has
        // published a port or reported a failed listen, and returns false on failure or timeout.
        m_thread = QThread::create([this] { serve(); });
        m_thread->start();
        QDeadlineTimer deadline(10000);
        while (m_port == 0 && !m_failed && !deadline.hasExpired())
            QThread::msleep(5);
        return m_port != 0;
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port.load()); }
    // Returns true once serve has read a full request header, or false when ms milliseconds pass
    // first.
    bool waitForRequest(int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!m_requestSeen && !deadline.hasExpired())
            QThread::msleep(5);
        return m_requestSeen;
    }
    // Read it only after waitForRequest returned true. m_path is written before the atomic flag is
    // set, so the flag orders the two.
    QByteArray requestPath() const { return m_path; }

private:
    void serve()
    {
        QTcpServer listener;
        // Port 0 lets the system choose a free port. A failed listen sets m_failed so start stops
        // waiting at once instead of running out its 10 s.
        if (!listener.listen(QHostAddress::LocalHost, 0)) {
            m_failed = true;
            return;
        }
        // Publishing the port is what releases the polling loop in start.
        m_port = listener.serverPort();
        // Exactly one connection is served; if none arrives within 10 s the thread ends without
        // answering.
        if (!listener.waitForNewConnection(10000))
            return;
        std::unique_ptr<QTcpSocket> socket(listener.nextPendingConnection());
        QByteArray request;
        // Reads until the blank line that ends the headers. A GET carries no body, so nothing
        // after that line is awaited.
        while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(10000))
            request += socket->readAll();
        // The second space-separated token of the request line, e.g. "GET /sysconfig.xml HTTP/1.1"
        // gives "/sysconfig.xml". value gives an empty array if the line has fewer tokens.
        m_path = request.split(' ').value(1);
        // Set before the delay, so the test knows the client is mid-request while the answer is
        // still held back.
        m_requestSeen = true;
        QThread::msleep(m_delayMs);
        // Content-Length and Connection: close tell the client where the body ends, so it does not
        // wait for more data.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: "
                      + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
        socket->waitForBytesWritten(10000);
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->waitForDisconnected(10000);
    }

    QByteArray m_body;
    int m_delayMs;
    QThread *m_thread = nullptr;
    // The three flags are written on the serve thread and polled on the test thread, hence the
    // atomics.
    std::atomic<quint16> m_port{0};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_requestSeen{false};
    QByteArray m_path; // written before m_requestSeen is set
};

} // namespace

// QtTest runs the private slots in declaration order. initTestCase runs once, and init and cleanup
// run around every test function and every data row.
class TestConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // XmlDoc
    void xmlTree();
    void xmlEncodings_data();
    void xmlEncodings();
    void xmlErrors_data();
    void xmlErrors();
    void xmlMissingFile();
    void xmlErrorsStayOffStderr();
    void xmlExternalResourcesNotLoaded();
    void xmlEntityExpansionIsBounded();
    void xmlParallelParsesKeepTheirErrors();

    // Settings document
    void missingLocalFileGivesDefaults();
    void localDocument_data();
    void localDocument();
    void malformedDocumentOverwritesEarlierValues();
    void serverLoadReplacesLocalFile();
    void serverFailureGivesDefaults();
    void failedSaveGivesDefaults();
    void loadsRunOneAtATime();

    // Tool paths
    void programFromExec_data();
    void programFromExec();
    void defaultProgramLookup_data();
    void defaultProgramLookup();
    void readToolPaths_data();
    void readToolPaths();

private:
    // The bytes of cfg/config.xml as found before any test ran; init writes them back before each
    // test.
    QByteArray m_shippedConfig;
};

void TestConfig::initTestCase()
{
    // Keep the machine's own desktop registrations out of the lookups.
    const QString r = testenv::root();
    qputenv("XDG_DATA_DIRS", (r + QStringLiteral("/sysdata")).toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", (r + QStringLiteral("/sysconfig")).toLocal8Bit());
    // Read once before any test overwrites the file. An empty result, from a missing or empty
    // file, stops the whole run, because init would otherwise restore nothing useful.
    m_shippedConfig = readAll(localConfig());
    QVERIFY2(!m_shippedConfig.isEmpty(), "the program folder has no cfg/config.xml");
}

void TestConfig::init()
{
    // With maker_url absent the program falls back to the local help folder (localMaker). The tool
    // keys are absent so each readToolPaths row starts from what it stores itself.
    for (const char *key : {"maker_url", "tool_powerdesigner", "tool_plsql"})
        removeStored(QString::fromLatin1(key));
    QDir(localConfig()).removeRecursively(); // left as a folder by the failed-save test
    // QFile::remove does not delete a folder, so the folder removal must come first. The shipped
    // bytes are then written to a clear path.
    QFile::remove(localConfig());
    writeFile(localConfig(), m_shippedConfig);
}

void TestConfig::cleanup()
{
    // Removes the registration that readToolPaths writes for a row, so it cannot leak into the
    // next row.
    QFile::remove(testenv::root() + QStringLiteral("/config/mimeapps.list"));
    QDir(testenv::root() + QStringLiteral("/data/applications")).removeRecursively();
}

// ---- XmlDoc --------------------------------------------------------------------------

void TestConfig::xmlTree()
{
    // Covers namespace prefixes, an internal entity, CDATA, mixed text and elements, names in
    // different cases and an element nested two deep.
    const QByteArray xml = "<?xml version=\"1.0\"?>\n"
                           "<!DOCTYPE o:Root [<!ENTITY who \"maker\">]>\n"
                           "<o:Root xmlns:o=\"urn:o\" xmlns:a=\"urn:a\" a:Id=\"o1\" plain=\"p\">"
                           "head<Item n=\"1\">one<Sub>deep</Sub></Item>"
                           "<![CDATA[<raw>]]>"
                           "<ITEM n=\"2\"/><other/>&who;&amp;tail</o:Root>";
    const XmlDoc doc = XmlDoc::parseBytes(xml);
    QVERIFY2(doc.ok(), qPrintable(doc.error().toString()));
    const XmlElement &root = doc.root();
    // localName drops the prefix, so "o:Root" compares as "Root".
    QCOMPARE(root.localName, QStringLiteral("Root"));
    // The attribute is found by its local name, without its "a:" prefix.
    QCOMPARE(root.attribute(QStringLiteral("Id")), QStringLiteral("o1"));
    QCOMPARE(root.attribute(QStringLiteral("plain")), QStringLiteral("p"));
    QCOMPARE(root.attributes.size(), 2); // namespace declarations are no attributes
    // Direct text and CDATA only; the text of child elements stays with them.
    QCOMPARE(root.text, QStringLiteral("head<raw>maker&tail"));
    // Item, ITEM and other are the direct children; Sub belongs to Item and is not counted here.
    QCOMPARE(root.children.size(), 3);

    // Lookup ignores case, so "item" finds the element written Item. child gives the first match
    // in document order.
    const XmlElement *first = root.child(QStringLiteral("item"));
    QVERIFY(first);
    QCOMPARE(first->attribute(QStringLiteral("n")), QStringLiteral("1"));
    QCOMPARE(first->text, QStringLiteral("one"));
    // "SUB" finds Sub the same way, and its text stays with it rather than joining Item's.
    QCOMPARE(first->child(QStringLiteral("SUB"))->text, QStringLiteral("deep"));

    // childrenNamed also ignores case and returns Item, then ITEM, in document order.
    const QList<const XmlElement *> items = root.childrenNamed(QStringLiteral("Item"));
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(1)->attribute(QStringLiteral("n")), QStringLiteral("2"));
    // A missing child gives nullptr, not an empty element.
    QCOMPARE(root.child(QStringLiteral("missing")), nullptr);
}

void TestConfig::xmlEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    const QString chinese = QStringLiteral("中文设置");
    const auto utf16 = [&](QStringConverter::Encoding enc) {
        // WriteBom puts the byte-order mark first, so the parser takes the byte order from the
        // mark while the declaration only says UTF-16.
        QStringEncoder encoder(enc, QStringConverter::Flag::WriteBom);
        return QByteArray(encoder(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>") + chinese
                                  + QStringLiteral("</r>")));
    };

    // No declaration and no mark: the parser must assume UTF-8.
    QTest::newRow("utf-8 without declaration") << QByteArray("<r>" + chinese.toUtf8() + "</r>") << chinese;
    QTest::newRow("utf-16le with byte-order mark") << utf16(QStringConverter::Utf16LE) << chinese;
    QTest::newRow("utf-16be with byte-order mark") << utf16(QStringConverter::Utf16BE) << chinese;
    QTest::newRow("gb2312 declared")
        << QByteArray("<?xml version=\"1.0\" encoding=\"GB2312\"?><r>" + kGbChinese + "</r>") << chinese;
    QTest::newRow("gbk declared, euro sign")
        << QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?><r>\x80" + kGbChinese + "</r>")
        << QStringLiteral("€") + chinese;
    // The expected text is one character outside the basic multilingual plane, which QString holds
    // as two UTF-16 units.
    QTest::newRow("gb18030 declared, four-byte character")
        << QByteArray("<?xml version=\"1.0\" encoding=\"GB18030\"?><r>\x95\x32\x82\x36</r>")
        << QStringLiteral("\U00020000");
}

void TestConfig::xmlEncodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const XmlDoc doc = XmlDoc::parseBytes(bytes);
    QVERIFY2(doc.ok(), qPrintable(doc.error().toString()));
    QCOMPARE(doc.root().text, text);
}

void TestConfig::xmlErrors_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // the first line of libxml2's message
    // The line the parser reports for the fault, counted from 1.
    QTest::addColumn<int>("line");

    // The control character sits on the third line of the input, so the reported line is 3.
    QTest::newRow("control character 0x0B in text")
        << QByteArray("<?xml version=\"1.0\"?>\n<root>\n  <a>x\x0by</a>\n</root>\n")
        << QStringLiteral("PCDATA invalid Char value 11") << 3;
    QTest::newRow("mismatched end tag") << QByteArray("<root>\n<a></b>\n</root>\n")
                                        << QStringLiteral("Opening and ending tag mismatch: a line 2 and b") << 2;
    QTest::newRow("second document element") << QByteArray("<a/>\n<b/>\n")
                                             << QStringLiteral("Extra content at the end of the document") << 2;
    QTest::newRow("gb2312 bytes without declaration")
        << QByteArray("<r>\n" + kGbChinese + "</r>") << QStringLiteral("Input is not proper UTF-8, indicate encoding !")
        << 2;
    QTest::newRow("empty input") << QByteArray() << QStringLiteral("Document is empty") << 1;
}

void TestConfig::xmlErrors()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(int, line);
    const XmlDoc doc = XmlDoc::parseBytes(bytes);
    QVERIFY(!doc.ok());
    // The parser's message may run over several lines; only its first line is compared.
    QCOMPARE(doc.error().message.section(QLatin1Char('\n'), 0, 0), message);
    QCOMPARE(doc.error().line, line);
    QVERIFY(doc.error().column > 0);
    const QString shown = doc.error().toString();
    QVERIFY2(shown.contains(message) && shown.contains(QStringLiteral("line %1").arg(line)), qPrintable(shown));
    // A failed parse leaves a root with an empty name rather than a partial tree.
    QCOMPARE(doc.root().localName, QString());
}

void TestConfig::xmlMissingFile()
{
    const XmlDoc doc = XmlDoc::parseFile(testenv::root() + QStringLiteral("/no-such.xml"));
    QVERIFY(!doc.ok());
    QVERIFY(!doc.error().isNull());
    QCOMPARE(doc.error().line, 0);
}

void TestConfig::xmlErrorsStayOffStderr()
{
    QTemporaryFile capture;
    QVERIFY(capture.open());
    // Flushing first keeps earlier buffered output out of the capture. dup keeps the real stderr
    // so it can be put back.
    fflush(stderr);
    const int saved = ::dup(2);
    QVERIFY(saved >= 0);
    ::dup2(capture.handle(), 2);
    // Three kinds of failure: a forbidden character, bytes that are not valid in the declared
    // encoding, and mismatched tags.
    const bool firstOk = XmlDoc::parseBytes("<a>\x0b</a>").ok();
    const bool secondOk = XmlDoc::parseBytes("<?xml version=\"1.0\" encoding=\"GB2312\"?><a>\xff\xff</a>").ok();
    const bool thirdOk = XmlDoc::parseBytes("<a><b></a>").ok();
    // Flush again before restoring, so anything the parses wrote through the C stream reaches the
    // capture file.
    fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    QVERIFY(!firstOk);
    QVERIFY(!secondOk);
    QVERIFY(!thirdOk);
    // An empty capture means none of the three failures printed anything of its own.
    QCOMPARE(readAll(capture.fileName()), QByteArray());
}

void TestConfig::xmlExternalResourcesNotLoaded()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    const QString dtd = dir.filePath(QStringLiteral("defaults.dtd"));
    writeFile(secret, "SECRET");
    writeFile(dtd, "<!ATTLIST r fromDtd CDATA \"yes\">\n<!ENTITY dtdText \"from-dtd\">\n");
    // Encoded file URLs are used as the SYSTEM identifiers below.
    const QByteArray secretUrl = QUrl::fromLocalFile(secret).toEncoded();
    const QByteArray dtdUrl = QUrl::fromLocalFile(dtd).toEncoded();

    // An external general entity in the internal subset.
    const XmlDoc withEntity = XmlDoc::parseBytes("<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secretUrl
                                                 + "\"><!ENTITY y \"inner\">]>\n<r>[&x;][&y;]</r>");
    // &x; must expand to nothing while the internal entity y still expands, so the parse succeeds
    // and the file's contents never appear in the text.
    QVERIFY2(withEntity.ok(), qPrintable(withEntity.error().toString()));
    QCOMPARE(withEntity.root().text, QStringLiteral("[][inner]"));

    // An external DTD: neither its attribute defaults nor its entities come in.
    const XmlDoc withDtd = XmlDoc::parseBytes("<!DOCTYPE r SYSTEM \"" + dtdUrl + "\">\n<r>text</r>");
    QVERIFY2(withDtd.ok(), qPrintable(withDtd.error().toString()));
    // The DTD declares a default for fromDtd; its absence shows the DTD was never read.
    QVERIFY(!withDtd.root().hasAttribute(QStringLiteral("fromDtd")));
}

void TestConfig::xmlEntityExpansionIsBounded()
{
    // 100 KB expanded 2,000 times would be 200 MB of text: refused, not expanded.
    const QByteArray wide = "<!DOCTYPE r [<!ENTITY big \"" + QByteArray(100 * 1024, 'y') + "\"><!ENTITY many \""
                            + QByteArray("&big;").repeated(2000) + "\">]>\n<r>&many;</r>";
    // The parser must refuse the expansion rather than build the text, so the parse fails.
    const XmlDoc doc = XmlDoc::parseBytes(wide);
    QVERIFY(!doc.ok());
    // Only the presence of this text in the message is checked, not the exact wording.
    QVERIFY2(doc.error().message.contains(QStringLiteral("实体")), qPrintable(doc.error().message));
    // No partial text is kept from the refused document.
    QCOMPARE(doc.root().text, QString());
}

void TestConfig::xmlParallelParsesKeepTheirErrors()
{
    // Each thread parses documents whose fault sits on a line of its own; a
    // shared error channel would hand threads each other's errors.
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    // kThreads × kRounds gives 2,000 bad and 2,000 good parses; any wrong result is counted
    // instead of failing inside a thread.
    std::atomic<int> wrong{0};
    QList<QThread *> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads << QThread::create([t, &wrong] {
            const QByteArray bad = "<r>" + QByteArray(4000, 'x') + QByteArray(t + 1, '\n') + "<a>\x0b</a></r>";
            // The good document carries the thread number, so a result handed to the wrong thread
            // shows up too.
            const QByteArray good = "<r><n>" + QByteArray::number(t) + "</n></r>";
            for (int i = 0; i < kRounds; ++i) {
                const XmlDoc b = XmlDoc::parseBytes(bad);
                if (b.ok() || b.error().line != t + 2
                    || b.error().message != QLatin1String("PCDATA invalid Char value 11"))
                    ++wrong;
                const XmlDoc g = XmlDoc::parseBytes(good);
                if (!g.ok() || g.root().child(QStringLiteral("n"))->text != QString::number(t))
                    ++wrong;
            }
        });
    }
    // Every thread is created before any starts, so they run side by side.
    for (QThread *th : threads)
        th->start();
    for (QThread *th : threads) {
        // Each thread gets up to 60 s; a hang fails the test here.
        QVERIFY(th->wait(60000));
        delete th;
    }
    QCOMPARE(wrong.load(), 0);
}

// ---- Settings document ---------------------------------------------------------------

void TestConfig::missingLocalFileGivesDefaults()
{
    // First give the settings non-default values; otherwise the later comparison with the defaults
    // would prove nothing.
    writeFile(localConfig(), kGoodDoc);
    QVERIFY(loadSettings(SettingsSource::LocalFile));
    QCOMPARE(currentSettings().homeUrl, QStringLiteral("http://maker.example/"));

    QVERIFY(QFile::remove(localConfig()));
    // A missing file makes the load report false and reset every field to the defaults of the
    // local maker folder.
    QCOMPARE(loadSettings(SettingsSource::LocalFile), false);
    QCOMPARE(currentSettings(), expectedDefaults(localMaker()));
    // The failed load must not create the file.
    QVERIFY(!QFile::exists(localConfig()));
}

void TestConfig::localDocument_data()
{
    QTest::addColumn<QByteArray>("doc");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const auto dtl = [](const QByteArray &body) {
        // The CR LF after the declaration lets the save-back check in localDocument see any change
        // to line ends.
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<config><dtl>" + body + "</dtl></config>");
    };

    QTest::newRow("homeUrl") << dtl("<homeUrl>http://maker.example/</homeUrl>") << "homeUrl"
                             << "http://maker.example/";
    // Element names are matched ignoring case at every level, config and dtl included.
    QTest::newRow("names all in capitals")
        << QByteArray("<CONFIG><DTL><HOMEURL>http://maker.example/</HOMEURL></DTL></CONFIG>") << "homeUrl"
        << "http://maker.example/";
    QTest::newRow("updateMemo") << dtl("<updateMemo>http://maker.example/memo.html</updateMemo>") << "updateMemo"
                                << "http://maker.example/memo.html";
    // The value is trimmed of surrounding blanks and newlines.
    QTest::newRow("serverVer with blanks around") << dtl("<serverVer>\n   1.03.2018\n</serverVer>") << "serverVer"
                                                  << "1.03.2018";
    QTest::newRow("runURL") << dtl("<runURL>http://r/</runURL>") << "runURL" << "http://r/";
    QTest::newRow("recommenderURL") << dtl("<recommenderurl>http://c/</recommenderurl>") << "recommenderURL"
                                    << "http://c/";
    QTest::newRow("updateXML") << dtl("<UpdateXml>http://u/list.xml</UpdateXml>") << "updateXML"
                               << "http://u/list.xml";
    // Only homeUrl is given, so updateMemo keeps the default taken from the local maker folder.
    QTest::newRow("absent element keeps its default") << dtl("<homeUrl>http://maker.example/</homeUrl>")
                                                      << "updateMemo" << localMaker() + "updatememo.html";
    // homeUrl directly under config is not read; only children of dtl count.
    QTest::newRow("element outside dtl is ignored")
        << QByteArray("<config><homeUrl>http://outside/</homeUrl><dtl/></config>") << "homeUrl"
        << localMaker() + "index.html";
    QTest::newRow("document element of any name")
        << QByteArray("<anything><dtl><serverVer>7</serverVer></dtl></anything>") << "serverVer" << "7";
    // The serverVer inside the second dtl is read, so more than the first dtl is looked at.
    QTest::newRow("second dtl is read too")
        << QByteArray("<config><dtl><homeUrl>http://a/</homeUrl></dtl><dtl><serverVer>5</serverVer></dtl></config>")
        << "serverVer" << "5";
    QTest::newRow("AD top") << dtl("<AD><top>http://ad/top.html</top></AD>") << "ad.top" << "http://ad/top.html";
    QTest::newRow("AD pdm with width and height")
        << dtl("<AD><pdm width=\"80%\" height=\"200\">http://ad/pdm.html</pdm></AD>") << "ad.pdm"
        << "http://ad/pdm.html|80%|200";
    // The element names differ in case from the other rows. Without width and height attributes,
    // the 100% by 36% default remains.
    QTest::newRow("AD pdmFull without attributes keeps default size")
        << dtl("<ad><PDMFULL>http://ad/full.html</PDMFULL></ad>") << "ad.pdmFull" << "http://ad/full.html|100%|36%";
    QTest::newRow("AD home") << dtl("<AD><home width=\"1\" height=\"2\">http://ad/home.html</home></AD>")
                             << "ad.home" << "http://ad/home.html|1|2";
    // Only height is given, and data's default width is empty, so the middle part stays empty.
    QTest::newRow("AD data") << dtl("<AD><data height=\"50px\">http://ad/data.html</data></AD>") << "ad.data"
                             << "http://ad/data.html||50px";
    // A pdm element directly under dtl leaves the pdm frame at its default.
    QTest::newRow("AD entry outside AD is ignored") << dtl("<pdm width=\"1\">http://ad/x.html</pdm>") << "ad.pdm"
                                                    << "|100%|36%";
    QTest::newRow("gb2312 document with Chinese text")
        << QByteArray("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<config><dtl><homeUrl>http://maker.example/"
                      + kGbChinese + ".html</homeUrl></dtl></config>")
        << "homeUrl" << QStringLiteral("http://maker.example/中文设置.html");
}

void TestConfig::localDocument()
{
    QFETCH(QByteArray, doc);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    writeFile(localConfig(), doc);
    QVERIFY(loadSettings(SettingsSource::LocalFile));
    QCOMPARE(field(currentSettings(), key), expected);
    // A successful local load writes the file back, and it must come back byte for byte.
    QCOMPARE(readAll(localConfig()), doc); // saved back unchanged
}

void TestConfig::malformedDocumentOverwritesEarlierValues()
{
    writeFile(localConfig(), kGoodDoc);
    QVERIFY(loadSettings(SettingsSource::LocalFile));
    QCOMPARE(currentSettings().serverVer, QStringLiteral("1.03"));

    const QByteArray malformed = "<config><dtl><homeUrl>http://maker.example/</homeUrl>\x0b</dtl></config>";
    writeFile(localConfig(), malformed);
    // The failed load does not keep the earlier values (serverVer 1.03); it resets to the
    // defaults.
    QCOMPARE(loadSettings(SettingsSource::LocalFile), false);
    QCOMPARE(currentSettings(), expectedDefaults(localMaker()));
    // A failed load does not write the file back.
    QCOMPARE(readAll(localConfig()), malformed); // not saved over
}

void TestConfig::serverLoadReplacesLocalFile()
{
    QTemporaryDir server;
    QVERIFY(server.isValid());
    // GB2312 with CR LF line ends and no final line end: any re-encoding shows.
    const QByteArray published = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<sys>\r\n <dtl>\r\n"
                                 "  <homeUrl>http://maker.example/" + kGbChinese + "</homeUrl>\r\n"
                                 "  <serverVer>1.05</serverVer>\r\n"
                                 "  <AD><pdm width=\"90%\" height=\"30%\">http://ad/pdm.html</pdm></AD>\r\n"
                                 " </dtl>\r\n</sys>";
    // The maker folder is a local directory reached through a file URL; the server load fetches
    // sysconfig.xml from it, the same path loadsRunOneAtATime sees over HTTP.
    writeFile(server.filePath(QStringLiteral("sysconfig.xml")), published);
    // Stored without the final '/': the program adds it.
    const QString maker = QUrl::fromLocalFile(server.path()).toString();
    QVERIFY(settingsstore::setValue(QStringLiteral("maker_url"), maker));
    // makerUrl gives the stored value with one '/' appended.
    QCOMPARE(makerUrl(), maker + QLatin1Char('/'));

    QVERIFY(loadSettings(SettingsSource::Server));
    // The fetched bytes are saved unchanged, encoding and line ends included.
    QCOMPARE(readAll(localConfig()), published);
    const AppSettings s = currentSettings();
    // The GB2312 bytes of the document are decoded into the Chinese text.
    QCOMPARE(s.homeUrl, QStringLiteral("http://maker.example/中文设置"));
    QCOMPARE(s.serverVer, QStringLiteral("1.05"));
    QCOMPARE(frame(s.ad.pdm), QStringLiteral("http://ad/pdm.html|90%|30%"));
    QCOMPARE(s.updateMemo, maker + QStringLiteral("/updatememo.html")); // absent: default of that maker

    // The next start reads the same values from the local copy.
    QVERIFY(loadSettings(SettingsSource::LocalFile));
    // The whole struct must match the one the server load produced, so no field depends on where
    // the bytes came from.
    QCOMPARE(currentSettings(), s);
}

void TestConfig::serverFailureGivesDefaults()
{
    writeFile(localConfig(), kGoodDoc);
    QVERIFY(loadSettings(SettingsSource::LocalFile));

    QTemporaryDir emptyServer;
    QVERIFY(emptyServer.isValid());
    // This folder holds no sysconfig.xml, so the fetch fails.
    const QString maker = QUrl::fromLocalFile(emptyServer.path()).toString() + QLatin1Char('/');
    QVERIFY(settingsstore::setValue(QStringLiteral("maker_url"), maker));
    QCOMPARE(loadSettings(SettingsSource::Server), false);
    // The defaults are built from the maker URL just stored, not from the local help folder.
    QCOMPARE(currentSettings(), expectedDefaults(maker));
    // A failed fetch leaves the local copy untouched.
    QCOMPARE(readAll(localConfig()), kGoodDoc);
}

void TestConfig::failedSaveGivesDefaults()
{
    QTemporaryDir server;
    QVERIFY(server.isValid());
    writeFile(server.filePath(QStringLiteral("sysconfig.xml")), kGoodDoc);
    const QString maker = QUrl::fromLocalFile(server.path()).toString() + QLatin1Char('/');
    QVERIFY(settingsstore::setValue(QStringLiteral("maker_url"), maker));

    // A folder where the settings file belongs: the save cannot replace it.
    QVERIFY(QFile::remove(localConfig()));
    // With a folder at the file's path, the fetch of kGoodDoc succeeds but the save fails, and the
    // load still reports false with defaults. init removes the folder before the next test.
    QVERIFY(QDir().mkpath(localConfig()));
    QCOMPARE(loadSettings(SettingsSource::Server), false);
    QCOMPARE(currentSettings(), expectedDefaults(maker));
}

void TestConfig::loadsRunOneAtATime()
{
    // The version check's load is slow (a server that answers after a
    // while); the start-up load that meets it must wait for it, and then reads
    // the document the version check saved.
    const auto doc = [](const char *tag) {
        return QByteArray("<config><dtl><homeUrl>http://") + tag + "/</homeUrl><serverVer>" + tag
               + "</serverVer></dtl></config>";
    };
    // The answer is held back 400 ms after the request arrives.
    SlowHttpServer server(doc("server"), 400);
    QVERIFY(server.start());
    QVERIFY(settingsstore::setValue(QStringLiteral("maker_url"), server.url()));
    // The local document differs from the server's, so the final values tell which document was
    // read last.
    writeFile(localConfig(), doc("local"));

    std::atomic<bool> serverLoadOk{false};
    std::atomic<bool> serverLoadDone{false};
    // This thread makes the server load; the test thread then plays the start-up load.
    QThread *check = QThread::create([&] {
        serverLoadOk = loadSettings(SettingsSource::Server);
        serverLoadDone = true;
    });
    check->start();
    // Waiting for the request makes sure the server load is under way before the local load
    // begins.
    QVERIFY(server.waitForRequest(10000));

    const bool localOk = loadSettings(SettingsSource::LocalFile);
    // The flag is read right after the local load returns. True means the local load waited for
    // the server load to finish.
    const bool serverWasDone = serverLoadDone;
    QVERIFY(check->wait(30000));
    delete check;

    QCOMPARE(serverWasDone, true);
    QCOMPARE(serverLoadOk.load(), true);
    QCOMPARE(localOk, true);
    QCOMPARE(server.requestPath(), QByteArray("/sysconfig.xml"));
    QCOMPARE(currentSettings().serverVer, QStringLiteral("server"));
    // The local load read back what the server load had saved.
    QCOMPARE(readAll(localConfig()), doc("server"));
}

// ---- Tool paths ----------------------------------------------------------------------

void TestConfig::programFromExec_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("program");

    // Field codes such as %f are dropped, together with the blank before them.
    QTest::newRow("plain program and %f") << "/opt/pd/pdshell %f" << "/opt/pd/pdshell";
    QTest::newRow("quoted path with blanks, quoted %f")
        << "\"/opt/Power Designer 12/pdshell12\" \"%f\"" << "/opt/Power Designer 12/pdshell12";
    QTest::newRow("%U and %F and %u") << "pd %U %F %u" << "pd";
    QTest::newRow("field code first") << "%f /opt/pd/pdshell" << "/opt/pd/pdshell";
    // %i, %c and %k are removed without leaving empty arguments behind.
    QTest::newRow("other field codes %i %c %k") << "pd %i %c %k --open" << "pd --open";
    // A field code inside an argument is cut out and the rest of the argument is kept.
    QTest::newRow("field code inside an argument") << "pd --file=%f" << "pd --file=";
    QTest::newRow("%% is a literal percent") << "pd --scale=100%% %f" << "pd --scale=100%";
    QTest::newRow("wine command with quoted prefix")
        << "env WINEPREFIX=\"/home/u/.wine\" wine \"C:\\\\\\\\Program Files\\\\\\\\pd.exe\" %f"
        << "env WINEPREFIX=/home/u/.wine wine C:\\Program Files\\pd.exe";
    // \s in a desktop-entry value stands for a blank.
    QTest::newRow("escaped blank \\s") << "/opt/Power\\sDesigner/pd %f" << "/opt/Power Designer/pd";
    QTest::newRow("blanks around and between") << "   pd    --x   %f   " << "pd --x";
    // Once the quoted field code is dropped, nothing is left.
    QTest::newRow("only a field code") << "\"%f\"" << "";
    QTest::newRow("empty") << "" << "";
}

void TestConfig::programFromExec()
{
    QFETCH(QString, exec);
    QFETCH(QString, program);
    QCOMPARE(xdgapps::programFromExec(exec), program);
}

void TestConfig::defaultProgramLookup_data()
{
    // files: pairs of (path under the row's root, content). The row's root
    // holds config/ (XDG_CONFIG_HOME), data/ (XDG_DATA_HOME), sys1/ and sys2/
    // (XDG_DATA_DIRS).
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("program");

    const QString mime = QStringLiteral("application/x-powerdesigner-pdm");
    // Builds a minimal desktop file whose only varying part is the Exec line.
    const auto desktop = [](const QString &exec) {
        return QStringLiteral("[Desktop Entry]\nType=Application\nName=PD\nExec=") + exec + QStringLiteral("\n");
    };
    // Builds a mimeapps.list with a Default Applications entry for the model type; ids is the list
    // as written, trailing ';' included.
    const auto defaults = [&](const QString &ids) {
        return QStringLiteral("[Default Applications]\n") + mime + QLatin1Char('=') + ids + QLatin1Char('\n');
    };

    QTest::newRow("user mimeapps.list, user desktop file")
        << QStringList{"config/mimeapps.list", defaults("pd.desktop;"),
                       "data/applications/pd.desktop", desktop("\"/opt/pd/pd\" %f")}
        << "/opt/pd/pd";
    // Listed ids whose desktop file is not installed are skipped in favour of the next id.
    QTest::newRow("first listed entry not installed")
        << QStringList{"config/mimeapps.list", defaults("gone.desktop;pd.desktop;"),
                       "sys2/applications/pd.desktop", desktop("/opt/pd/pd %F")}
        << "/opt/pd/pd";
    // The user's mimeapps.list under config/ wins over the one in a system data folder.
    QTest::newRow("user choice before the system's")
        << QStringList{"config/mimeapps.list", defaults("mine.desktop"),
                       "sys1/applications/mimeapps.list", defaults("theirs.desktop"),
                       "data/applications/mine.desktop", desktop("/home/u/pd"),
                       "sys1/applications/theirs.desktop", desktop("/usr/bin/pd")}
        << "/home/u/pd";
    QTest::newRow("system mimeapps.list and desktop file")
        << QStringList{"sys2/applications/mimeapps.list", defaults("pd.desktop"),
                       "sys2/applications/pd.desktop", desktop("/usr/bin/pd %u")}
        << "/usr/bin/pd";
    QTest::newRow("user desktop file hides the system's")
        << QStringList{"config/mimeapps.list", defaults("pd.desktop"),
                       "data/applications/pd.desktop", desktop("/home/u/pd"),
                       "sys1/applications/pd.desktop", desktop("/usr/bin/pd")}
        << "/home/u/pd";
    // Added Associations does not count as a default, so nothing is found.
    QTest::newRow("only an added association")
        << QStringList{"config/mimeapps.list", "[Added Associations]\n" + mime + "=pd.desktop;\n",
                       "data/applications/pd.desktop", desktop("/opt/pd/pd")}
        << "";
    QTest::newRow("default for another type only")
        << QStringList{"config/mimeapps.list", "[Default Applications]\ntext/plain=pd.desktop;\n",
                       "data/applications/pd.desktop", desktop("/opt/pd/pd")}
        << "";
    // Only the Exec key of the [Desktop Entry] group is used: not an action group's Exec and not a
    // localized Exec[de]. Blanks around '=' are accepted.
    QTest::newRow("Exec of another group ignored")
        << QStringList{"config/mimeapps.list", defaults("pd.desktop"),
                       "data/applications/pd.desktop",
                       "[Desktop Action new]\nExec=/wrong\n[Desktop Entry]\nExec[de]=/wrong\nExec = /opt/pd/pd %f\n"}
        << "/opt/pd/pd";
}

void TestConfig::defaultProgramLookup()
{
    QFETCH(QStringList, files);
    QFETCH(QString, program);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // files holds path and content pairs; a trailing odd item is ignored.
    for (qsizetype i = 0; i + 1 < files.size(); i += 2)
        writeFile(root.filePath(files.at(i)), files.at(i + 1).toUtf8());

    const QByteArray saved[] = {qgetenv("XDG_CONFIG_HOME"), qgetenv("XDG_DATA_HOME"), qgetenv("XDG_DATA_DIRS")};
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_DATA_DIRS",
            (root.filePath(QStringLiteral("sys1")) + QLatin1Char(':') + root.filePath(QStringLiteral("sys2"))).toLocal8Bit());
    // The environment is restored before QCOMPARE, because a failing comparison returns from the
    // function and would otherwise leave the row's folders in place for later tests.
    const QString found = xdgapps::defaultProgramFor({QStringLiteral("application/x-powerdesigner-pdm")});
    qputenv("XDG_CONFIG_HOME", saved[0]);
    qputenv("XDG_DATA_HOME", saved[1]);
    qputenv("XDG_DATA_DIRS", saved[2]);

    QCOMPARE(found, program);
}

void TestConfig::readToolPaths_data()
{
    QTest::addColumn<QString>("stored");     // tool_powerdesigner before the call
    QTest::addColumn<bool>("registered");    // PowerDesigner registered for model files
    QTest::addColumn<QString>("expected");   // the path afterwards, in the store and in memory

    // The path with its blank comes from the quoted Exec line, with the quoted %f dropped.
    QTest::newRow("registered program stored") << "" << true << "/opt/Power Designer/pdshell12";
    QTest::newRow("stored path is not replaced") << "/stored/pdshell" << true << "/stored/pdshell";
    QTest::newRow("nothing stored, nothing registered") << "" << false << "";
}

void TestConfig::readToolPaths()
{
    QFETCH(QString, stored);
    QFETCH(bool, registered);
    QFETCH(QString, expected);

    // An empty stored value leaves the key absent, as init left it.
    if (!stored.isEmpty())
        QVERIFY(settingsstore::setValue(QStringLiteral("tool_powerdesigner"), stored));
    // tool_plsql is set so the test can check it passes through unchanged.
    QVERIFY(settingsstore::setValue(QStringLiteral("tool_plsql"), QStringLiteral("/opt/plsql/plsqldev")));
    if (registered) {
        // cleanup deletes these two files after each row.
        writeFile(testenv::root() + QStringLiteral("/config/mimeapps.list"),
                  "[Default Applications]\napplication/x-powerdesigner-pdm=powerdesigner.desktop;\n");
        writeFile(testenv::root() + QStringLiteral("/data/applications/powerdesigner.desktop"),
                  "[Desktop Entry]\nType=Application\nName=PowerDesigner\n"
                  "Exec=\"/opt/Power Designer/pdshell12\" \"%f\"\n");
    }
    // "old" in memory lets the test see readToolPaths replace the current paths.
    setToolPaths({QStringLiteral("old"), QStringLiteral("old")});

    const ToolPaths paths = ::readToolPaths();
    QCOMPARE(paths.powerDesigner, expected);
    QCOMPARE(paths.plsql, QStringLiteral("/opt/plsql/plsqldev"));
    QCOMPARE(currentToolPaths(), paths);
    // The path found is saved to the store, and a path already stored stays as it was.
    QCOMPARE(settingsstore::value(QStringLiteral("tool_powerdesigner")), expected);
}

TABULORIX_TEST_MAIN(TestConfig)
#include "test_config.moc"
