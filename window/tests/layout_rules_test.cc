// The layout rules as a function of the outer size and what the controls hold.
#include <QTest>

#include "window/layout_rules.h"

using sorina::window::ApplyLayoutRules;
using sorina::window::kInitialGeometry;
using sorina::window::PaneGeometry;
using sorina::window::TwipsRect;

Q_DECLARE_METATYPE(PaneGeometry)

namespace {

QString Describe(const TwipsRect& r) {
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.left).arg(r.top).arg(r.width).arg(r.height);
}

}  // namespace

class LayoutRulesTest : public QObject {
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void eachRuleReadsTheValuesBeforeIt();
};

void LayoutRulesTest::rules_data() {
    QTest::addColumn<float>("w");
    QTest::addColumn<float>("h");
    QTest::addColumn<PaneGeometry>("before");
    QTest::addColumn<PaneGeometry>("after");

    QTest::newRow("10440 x 7395") << 10440.0f << 7395.0f << kInitialGeometry
                                  << PaneGeometry{{75, 75, 5050, 6540},
                                                  {75, 225, 4840, 6240},
                                                  {5200, 75, 5050, 6540},
                                                  {75, 225, 4840, 6240}};
    QTest::newRow("odd width 10455 floors the half")
        << 10455.0f << 7395.0f << kInitialGeometry
        << PaneGeometry{{75, 75, 5057, 6540}, {75, 225, 4847, 6240}, {5207, 75, 5057, 6540}, {75, 225, 4847, 6240}};
    // Below 855 rule 2 is refused; rule 4 copies what Frame1 kept, and the inner heights
    // follow the kept frame heights.
    QTest::newRow("height below 855 keeps the heights")
        << 10440.0f << 600.0f << kInitialGeometry
        << PaneGeometry{{75, 75, 5050, 4665}, {75, 225, 4840, 4365}, {5200, 75, 5050, 4665}, {75, 225, 4840, 4365}};
    // A frame of 100 twips: txtS and WB would be negative and keep their old heights.
    QTest::newRow("frame below 300 keeps the inner heights")
        << 10440.0f << 955.0f << kInitialGeometry
        << PaneGeometry{{75, 75, 5050, 100}, {75, 225, 4840, 4140}, {5200, 75, 5050, 100}, {75, 225, 4840, 4215}};
    QTest::newRow("exactly 855 high gives frames of 0")
        << 10440.0f << 855.0f << kInitialGeometry
        << PaneGeometry{{75, 75, 5050, 0}, {75, 225, 4840, 4140}, {5200, 75, 5050, 0}, {75, 225, 4840, 4215}};
    // Width 500: frames 80 wide, so rules 6 and 8 are refused; Frame2 still moves.
    QTest::newRow("frame narrower than 210 keeps the inner widths")
        << 500.0f << 7395.0f << kInitialGeometry
        << PaneGeometry{{75, 75, 80, 6540}, {75, 225, 3540, 6240}, {230, 75, 80, 6540}, {75, 225, 4965, 6240}};
    QTest::newRow("too narrow for the frames keeps every width")
        << 300.0f << 7395.0f << kInitialGeometry
        << PaneGeometry{{75, 75, 3840, 6540}, {75, 225, 3630, 6240}, {3990, 75, 3840, 6540}, {75, 225, 3630, 6240}};
}

void LayoutRulesTest::rules() {
    QFETCH(float, w);
    QFETCH(float, h);
    QFETCH(PaneGeometry, before);
    QFETCH(PaneGeometry, after);
    const PaneGeometry got = ApplyLayoutRules(w, h, before);
    QCOMPARE(Describe(got.frame1), Describe(after.frame1));
    QCOMPARE(Describe(got.txtS), Describe(after.txtS));
    QCOMPARE(Describe(got.frame2), Describe(after.frame2));
    QCOMPARE(Describe(got.wb), Describe(after.wb));
}

// Starting from sizes no rule computed: a refused step leaves that odd value in place and
// the steps after it work from it.
void LayoutRulesTest::eachRuleReadsTheValuesBeforeIt() {
    PaneGeometry odd = kInitialGeometry;
    odd.frame1.height = 250;
    odd.frame2.height = 9999;
    odd.txtS.height = 123;
    odd.wb.height = 456;
    const PaneGeometry got = ApplyLayoutRules(10440, 700, odd);
    QCOMPARE(got.frame1.height, 250.0f);  // rule 2 refused (700 - 855 < 0)
    QCOMPARE(got.frame2.height, 250.0f);  // rule 4 copies Frame1 as it stands
    QCOMPARE(got.txtS.height, 123.0f);    // 250 - 300 refused
    QCOMPARE(got.wb.height, 456.0f);
    QCOMPARE(got.frame2.left, 5200.0f);
}

QTEST_GUILESS_MAIN(LayoutRulesTest)
#include "layout_rules_test.moc"
