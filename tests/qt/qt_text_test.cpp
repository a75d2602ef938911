// The runs without a window spell numbers and JSON without Qt, exactly as Qt's QString,
// QByteArray and QJsonDocument spelt them, and find the cache folder where Qt's
// QStandardPaths finds it.

#include <QByteArray>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/qt_text.h"
#include "codec/numbers.h"
#include "form/prepared_cache.h"

class QtTextTest : public QObject {
  Q_OBJECT

 private slots:
  void numbers() {
    // Where a plain printf or nlohmann's writer would differ: integral doubles, the switch to
    // the exponent form, negative zero, the extremes.
    const double values[] = {0.0,    -0.0,      1,       12,      12.5,    0.1,     1e-4,
                             1.5e-4, 1e-5,      1.25e-5, 100000,  120000,  1200000, 12000000,
                             1e15,   1e16,      1e21,    1e22,    -3.25,   1e-7,    5e-324,
                             123456789012345678.0,     1.7976931348623157e308,  11.97,
                             57.7,   2.5e-5,    3e10,    33554432, 9007199254740993.0,
                             0.30000000000000004,      -1e-300, 4.35,    1234.5678901234};
    for (const double v : values) {
      const QByteArray name = QByteArray::number(v, 'g', 17);
      QCOMPARE(QByteArray::fromStdString(NumberShortest(v)),
               QByteArray::number(v, 'g', QLocale::FloatingPointShortest));
      for (const int precision : {10, 12})
        QVERIFY2(QString::fromStdString(NumberG(v, precision)) ==
                     QString::number(v, 'g', precision),
                 name.constData());
      QVERIFY2(QString::fromStdString(NumberFixed(v, 2)) == QString::number(v, 'f', 2) ||
                   std::fabs(v) > 1e20,
               name.constData());
    }
  }

  void json() {
    const QByteArray text =
        "{\"b\": 2.0, \"a\": [], \"c\": {}, \"n\": null, \"t\": true,"
        " \"nested\": [1, {\"x\": [], \"y\": {\"z\": 1e21}}, []], \"é"
        "\": 1, \"Z\": -0.0, \"_\": 100000, \"s\": \"x\\u0001\\u001b\\u007f\\\"\\\\/\\b\\f\\n\\r\\t é\\u2028😀\"}";
    const QJsonDocument qt = QJsonDocument::fromJson(text);
    QVERIFY(qt.isObject());
    const nlohmann::json ours = nlohmann::json::parse(text.toStdString());
    QCOMPARE(QByteArray::fromStdString(JsonText(ours)), qt.toJson(QJsonDocument::Compact));
    QCOMPARE(QByteArray::fromStdString(JsonText(ours, true)), qt.toJson(QJsonDocument::Indented));
    QCOMPARE(QByteArray::fromStdString(JsonText(std::numeric_limits<double>::infinity())),
             QByteArray("null"));
  }

  // Bytes that are not UTF-8 (a table's TEXT may hold any) are spelt as Qt's decoder
  // spells them.
  void invalidUtf8() {
    const QByteArray cases[] = {"a\xff" "b",         "\xe2\x82" "c",     "\xc0\x80",
                                "\xed\xa0\x80",       "\xf4\x90\x80\x80", "\xe2\x82\xac",
                                "\xf0\x9f\x98\x80",   "\x80\x80",         "ok"};
    for (const QByteArray& bytes : cases) {
      QCOMPARE(QByteArray::fromStdString(ValidUtf8(bytes.toStdString())),
               QString::fromUtf8(bytes).toUtf8());
      QCOMPARE(QByteArray::fromStdString(JsonString(bytes.toStdString())),
               QJsonDocument(QJsonArray{QString::fromUtf8(bytes)})
                   .toJson(QJsonDocument::Compact)
                   .mid(1)
                   .chopped(1));
    }
  }

  // The cache folder is Qt's generic cache location, whatever the environment says; a
  // relative XDG_CACHE_HOME (which Qt before 6.5 took as a folder under the working one)
  // gives the one in the home folder, never one that moves with the working folder.
  void cacheFolder_data() {
    QTest::addColumn<QByteArray>("xdg");       // "-": unset
    QTest::addColumn<QByteArray>("home");      // "-": unset
    QTest::addColumn<QString>("expected");  // empty: Qt's
    QTest::newRow("XDG_CACHE_HOME") << QByteArray("/tmp/xdg cache") << QByteArray("/home/u")
                                    << QString();
    QTest::newRow("relative XDG_CACHE_HOME")
        << QByteArray("cache") << QByteArray("/home/u")
        << QStringLiteral("/home/u/.cache/roadroute/prepared");
    QTest::newRow("empty XDG_CACHE_HOME") << QByteArray("") << QByteArray("/home/u") << QString();
    QTest::newRow("no XDG_CACHE_HOME") << QByteArray("-") << QByteArray("/home/u") << QString();
    QTest::newRow("HOME with a trailing slash")
        << QByteArray("-") << QByteArray("/home/u/") << QString();
    QTest::newRow("HOME with dots") << QByteArray("-") << QByteArray("/home//u/./v/../w")
                                    << QString();
    QTest::newRow("HOME empty") << QByteArray("-") << QByteArray("") << QString();
  }
  void cacheFolder() {
    QFETCH(QByteArray, xdg);
    QFETCH(QByteArray, home);
    QFETCH(QString, expected);
    const QByteArray old_xdg = qgetenv("XDG_CACHE_HOME"), old_home = qgetenv("HOME");
    const auto set = [](const char* name, const QByteArray& value) {
      if (value == "-")
        qunsetenv(name);
      else
        qputenv(name, value);
    };
    set("XDG_CACHE_HOME", xdg);
    set("HOME", home);
    const QString qt = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                       QStringLiteral("/roadroute/prepared");
    const QString ours = QString::fromStdString(DefaultPreparedFolder());
    qputenv("XDG_CACHE_HOME", old_xdg);
    qputenv("HOME", old_home);
    QCOMPARE(ours, expected.isEmpty() ? qt : expected);
  }
};

QTEST_GUILESS_MAIN(QtTextTest)
#include "qt_text_test.moc"
