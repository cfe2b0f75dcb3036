// The assistant pane at the widths a sidebar has: chips wrap, titles and
// starters give way with an ellipsis, a waiting card's question wraps and
// its buttons fit, nothing grows wider than the pane,
// the gallery's notice comes first, the icons follow a switch of
// appearance and a reply's quotes and wide tables read as such; with the
// screens of each in both appearances.
#include "Agents/AgentHub.h"
#include "Agents/AgentNotices.h"
#include "Agents/AgentThread.h"
#include "Views/Assistant/AgentCard.h"
#include "Views/Assistant/AgentGallery.h"
#include "Views/Assistant/ApprovalCard.h"
#include "Views/Assistant/AssistantHeader.h"
#include "Views/Assistant/AssistantPane.h"
#include "Views/Assistant/AttachmentChip.h"
#include "Views/Assistant/CodeBlock.h"
#include "Views/Assistant/Composer.h"
#include "Views/Assistant/ComposerField.h"
#include "Views/Assistant/EntryView.h"
#include "Views/Assistant/MarkdownQuote.h"
#include "Views/Assistant/MarkdownTable.h"
#include "Views/Assistant/MarkdownView.h"
#include "Views/Assistant/ReplyTextView.h"
#include "Views/Assistant/ThreadIntro.h"
#include "Views/Assistant/ThreadView.h"
#include "Views/Assistant/ToolCallRow.h"
#include "Agents/ClaudeCLI.h"
#include "Preferences/AppAppearance.h"
#include "Support/SystemColors.h"
#include "Views/Controls/ConsoleTextView.h"
#include "Views/WindowColumns.h"
#include "Views/Controls/PlotThumbnail.h"
#include "Views/SymbolView.h"

#include "AgentStreamLines.h"
#include "AgentTestKit.h"
#include "HandDrawnPlot.h"
#include "TestSupport.h"
#include "../../Screens.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace vesk;
using namespace vesk::test;
using SE = StoredConversation::Entry;

namespace {

// A window of its own around the content, shown and exposed.
struct Shown {
    QWidget window;
    // A QPointer turns null if the content is destroyed before the window, so the destructor never
    // touches a dead widget.
    QPointer<QWidget> content;

    // Adding the content to the layout makes it a child of the window, so it takes the window's
    // size, here without margins. The size is set before the window is shown, so the first layout
    // already happens at the width under test.
    Shown(QWidget *shown, QSize size) : content(shown)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(shown);
        window.resize(size);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // One round of events may not settle a layout: handling a posted layout request or resize
        // can post the next one. A few rounds let nested widgets reach their final sizes before a
        // test measures them.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // The tests keep their content on the stack, while a QWidget deletes its children. Taking the
    // content out of the window here, before the window member is destroyed, keeps it from being
    // deleted twice.
    ~Shown()
    {
        if (content)
            content->setParent(nullptr);
    }
};

// Builds a stored conversation from its entries alone, under the analyst's profile id, with a
// fresh id and one shared time for creation and update. Tests use it to open a thread at a given
// state without running a turn.
StoredConversation record(const QList<SE> &entries)
{
    StoredConversation stored;
    stored.id = QUuid::createUuid();
    stored.profile = AgentProfile::analyst().id;
    stored.title = "Fuel economy";
    stored.created = stored.updated = QDateTime::currentDateTimeUtc();
    stored.entries = entries;
    return stored;
}

// The widget's box in `within`'s coordinates.
QRect boxIn(const QWidget *widget, const QWidget *within)
{
    // QRect::right() is the last column inside the box, left + width - 1. That is why the tests
    // compare it with width() - 1: in a viewport 300 wide, a row that fills it ends at 299, and
    // 300 is already one pixel too far.
    return QRect(widget->mapTo(within, QPoint(0, 0)), widget->size());
}

// The colour of the most opaque pixel of the button's icon.
QColor iconInk(const QAbstractButton *button)
{
    // Draws the icon at the size the button uses and scans each pixel. Symbol edges are blended
    // and partly transparent, so the most opaque pixel is the one nearest to the pure ink. The
    // strict comparison keeps the first of equals, and an empty image gives an invalid colour.
    const QImage image = button->icon().pixmap(button->iconSize()).toImage();
    QColor ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (!ink.isValid() || pixel.alpha() > ink.alpha())
                ink = pixel;
        }
    }
    return ink;
}

// Four blocks in order: a paragraph, a quote, a table of twelve columns and a closing paragraph.
// The quotes test reads the quote at index 1 and the table at index 2, so a block added or moved
// here has to be followed there.
const QString quotedReply = QStringLiteral(
    "The help page says:\n"
    "\n"
    "> `aggregate()` splits the data into subsets, computes **summary statistics** for each,\n"
    "> and returns the result in a convenient form.\n"
    "\n"
    "| model | cyl | disp | hp | drat | wt | qsec | vs | am | gear | carb | mpg |\n"
    "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n"
    "| Mazda RX4 Wagon | 6 | 160.0 | 110 | 3.90 | 2.875 | 17.02 | 0 | 1 | 4 | 4 | 21.0 |\n"
    "| Cadillac Fleetwood | 8 | 472.0 | 205 | 2.93 | 5.250 | 17.98 | 0 | 0 | 3 | 4 | 10.4 |\n"
    "\n"
    "So each group gets its mean.");

} // namespace

// Three or ten chips, in the composer and on a sent message: the rows wrap
// and no chip, bubble or block reaches past the pane.
TEST(AssistantLayout, ChipsWrapAndTheTranscriptNeverGrowsWiderThanItsPane)
{
    for (const int count : {3, 10}) {
        SCOPED_TRACE(count);
        AgentTestKit kit;
        QList<AgentAttachment> attachments;
        QList<StoredConversation::Attachment> sent;
        for (int i = 0; i < count; ++i) {
            attachments << AgentAttachment{QUuid::createUuid(),
                                           AgentAttachment::Code{QStringLiteral("a\nb"),
                                                                 QStringLiteral("fuel-economy-part-%1.R").arg(i)}};
            // The sent message carries the same labels as the composer's attachments, so each code
            // part gives two chips in the view: one above the field and one on the bubble.
            sent << StoredConversation::Attachment{QStringLiteral("code"), attachments.last().label()};
        }
        // This one goes on the sent message only, and its name is longer than the pane is wide, so
        // its chip has to be cut.
        sent << StoredConversation::Attachment{QStringLiteral("object"),
                                               QStringLiteral("a_data_frame_with_a_very_long_name_indeed_2024")};
        AgentThread thread(record({SE{SE::User{"Compare these parts.", sent}},
                                   SE{SE::Assistant{"They agree.\n\n```r\nsummary(lm(mpg ~ wt, data = mtcars))\n```"}}}),
                           AgentProfile::analyst(), &kit.hub(), true);
        thread.setAttachments(attachments);
        ThreadView view(*kit.workspace, thread, nullptr);
        Shown shown(&view, {300, 700});

        QScrollArea *transcript = view.transcript();
        EXPECT_LE(transcript->widget()->width(), transcript->viewport()->width());
        const QList<AttachmentChip *> chips = view.findChildren<AttachmentChip *>();
        // Each part shows twice and the long name once: 3 parts make 2 * 3 + 1 = 7 chips, 10 make
        // 21. An exact count also shows that no chip was dropped to make the others fit.
        ASSERT_EQ(chips.size(), 2 * count + 1);
        for (const AttachmentChip *chip : chips) {
            const QRect box = boxIn(chip, &view);
            EXPECT_GE(box.left(), 0) << chip->shownLabel().toStdString();
            EXPECT_LE(box.right(), view.width() - 1) << chip->shownLabel().toStdString();
        }
        // The long one gives way with an ellipsis.
        const auto longest = std::find_if(chips.begin(), chips.end(), [](const AttachmentChip *chip) {
            return chip->attachment().label().startsWith(QStringLiteral("a_data_frame"));
        });
        // Stops the test here if the long chip was not found, since the lines below dereference
        // the iterator.
        ASSERT_NE(longest, chips.end());
        EXPECT_TRUE((*longest)->shownLabel().endsWith(u'\u2026')) << (*longest)->shownLabel().toStdString();
        // The size hint is the width the chip would like for its label. Being narrower than that
        // shows that the pane did the cutting, and not a label that is short by itself.
        EXPECT_LT((*longest)->width(), (*longest)->sizeHint().width());
        // The composer's chips take more than one row.
        EXPECT_GT(view.composer()->chipsRow()->height(), 2 * chips.first()->height());
        // Chips in a single row would make it about as high as one chip. More than twice that
        // height is only reached when they wrap, even for the smaller count of 3.
        for (const EntryView *row : view.rows()) {
            const QRect box = boxIn(row, transcript->viewport());
            EXPECT_LE(box.right(), transcript->viewport()->width() - 1);
        }
        // The callback runs once for each appearance, and the suffix keeps the two screens under
        // separate names.
        inBothAppearances([&](const QString &suffix) {
            saveScreen(shown.window, QStringLiteral("assistant-chips-%1").arg(count) + suffix);
        });
    }
}

// A long agent name in a narrow pane: the title ends in an ellipsis before
// the Auto-run capsule, whose chevron and buttons all stay in view.
TEST(AssistantLayout, TheHeaderTitleElidesBeforeItsControls)
{
    AgentTestKit kit;
    AgentProfile profile = AgentProfile::analyst();
    // The copy gets an id of its own, so it does not share the analyst's while its name differs.
    profile.id = QStringLiteral("long");
    profile.name = QStringLiteral("Analyst of the quarterly fuel economy figures");
    kit.hub().newThread(profile);
    AssistantPane pane(*kit.workspace);
    Shown shown(&pane, {320, 400});
    AssistantHeader &header = *pane.header();

    const QString title = header.menuTitle()->text();
    EXPECT_TRUE(title.endsWith(u'\u2026')) << title.toStdString();
    // Without its last character, the ellipsis, the shown title must be a plain beginning of the
    // name. This catches a title cut in the middle or at the start, which the check for the
    // ellipsis alone would let through.
    EXPECT_TRUE(profile.name.startsWith(title.chopped(1)));
    const QRect menu = header.menuButton()->geometry();
    // A hidden widget still has a geometry, so the comparisons below would say nothing about the
    // screen if the capsule were not shown. They then go from left to right: title menu, capsule,
    // new button, and the close button inside the header.
    ASSERT_FALSE(header.autoRunButton()->isHidden());
    EXPECT_LT(menu.right(), header.autoRunButton()->geometry().left());
    EXPECT_LT(header.autoRunButton()->geometry().right(), header.newButton()->geometry().left());
    EXPECT_LE(header.closeButton()->geometry().right(), header.width() - 1);
    SymbolView *chevron = nullptr;
    // The menu button may hold several symbols, so the chevron is picked by name. The assertion
    // after the loop guards the dereferences that follow.
    for (SymbolView *symbol : header.menuButton()->findChildren<SymbolView *>()) {
        if (symbol->name() == QStringLiteral("chevron.down"))
            chevron = symbol;
    }
    ASSERT_NE(chevron, nullptr);
    EXPECT_TRUE(header.menuButton()->rect().contains(chevron->geometry()));
    EXPECT_LT(header.menuTitle()->geometry().right(), chevron->geometry().left());
    // The field's placeholder names the agent on one line, cut the same way.
    ASSERT_NE(pane.threadView(), nullptr);
    const QString prompt = pane.threadView()->composer()->field()->placeholderText();
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("Message Analyst of"))) << prompt.toStdString();
    EXPECT_TRUE(prompt.endsWith(u'\u2026')) << prompt.toStdString();
    inBothAppearances([&](const QString &suffix) { saveScreen(shown.window, "assistant-header-long-title" + suffix); });

    // With room the whole title shows.
    shown.window.resize(760, 400);
    // The resize reaches the header through events, so they are handled before the title is read
    // again. The title has to be worked out anew from the full name, and not from the text cut
    // earlier.
    QCoreApplication::processEvents();
    EXPECT_EQ(header.menuTitle()->text(), profile.name);
}

// The starters of an empty conversation in a narrow pane: cut, inside it.
TEST(AssistantLayout, StartersGiveWayInsideANarrowPane)
{
    AgentTestKit kit;
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    ThreadView view(*kit.workspace, *thread, nullptr);
    Shown shown(&view, {240, 600});
    QScrollArea *transcript = view.transcript();
    EXPECT_LE(transcript->widget()->width(), transcript->viewport()->width());
    // Set once a starter is narrower than it would like to be. Without this the width checks could
    // pass merely because the starters were short, and the test would no longer cover the cut it
    // is named for.
    bool cut = false;
    for (const QPushButton *starter : view.intro()->starters()) {
        EXPECT_LE(boxIn(starter, transcript->viewport()).right(), transcript->viewport()->width() - 1)
            << starter->text().toStdString();
        cut = cut || starter->width() < starter->sizeHint().width();
    }
    EXPECT_TRUE(cut) << "no starter is long enough to show the cut";
    inBothAppearances([&](const QString &suffix) { saveScreen(shown.window, "assistant-starters-narrow" + suffix); });
}

// Without the CLI the notice stands first, in view above the cards.
TEST(AssistantLayout, WithoutTheCLITheGalleryNoticeComesFirst)
{
    AgentTestKit kit(QStringLiteral("{}"), QStringLiteral("/nonexistent/claude"));
    // The path names no file, but the search for the CLI ends later than the constructor does. The
    // pane is built only once the search is over, so that the gallery shows the result and not a
    // search still going on.
    ASSERT_TRUE(waitUntil([&] { return !kit.cli->isSearching(); }, 30000));
    AssistantPane pane(*kit.workspace);
    Shown shown(&pane, {340, 560});
    ASSERT_NE(pane.gallery(), nullptr);
    AgentGallery &gallery = *pane.gallery();
    EXPECT_EQ(gallery.statusText(), AgentGallery::missingText());
    QWidget *notice = gallery.statusLine();
    // Needed before first(), which must not be called on an empty list.
    ASSERT_FALSE(gallery.cards().isEmpty());
    // Both boxes are taken in the viewport's coordinates, so they can be compared wherever the two
    // widgets sit in the tree. The check after it makes sure the notice is in view without
    // scrolling, and not just above the cards.
    EXPECT_LT(boxIn(notice, gallery.viewport()).bottom(), boxIn(gallery.cards().first(), gallery.viewport()).top());
    EXPECT_TRUE(gallery.viewport()->rect().contains(boxIn(notice, gallery.viewport())));
    inBothAppearances([&](const QString &suffix) { saveScreen(shown.window, "assistant-gallery-no-cli" + suffix); });
}

// A live switch to Dark draws the header's and the composer's symbols in
// the dark appearance's ink, and back.
TEST(AssistantLayout, IconsFollowALiveSwitchOfAppearance)
{
    AgentTestKit kit;
    kit.hub().newThread(AgentProfile::analyst());
    AssistantPane pane(*kit.workspace);
    Shown shown(&pane, {360, 500});
    ASSERT_NE(pane.threadView(), nullptr);
    const QList<QAbstractButton *> buttons{pane.header()->newButton(), pane.header()->closeButton(),
                                           pane.threadView()->composer()->attachButton()};
    // The lightness of each button's ink before the switch, in the order of the list above. The
    // test relies on starting in the light appearance: the last loop applies Light and expects
    // these same numbers.
    QList<int> light;
    for (QAbstractButton *button : buttons)
        light << iconInk(button).lightness();
    AppAppearances::apply(AppAppearance::Dark);
    QCoreApplication::processEvents();
    // The dark appearance wants a lighter ink. The margin of 40, on a scale from 0 to 255, rules
    // out small drawing differences: an icon at 30 has to come out above 70. An icon still drawn
    // from an old pixmap would stay at 30 and fail.
    for (qsizetype i = 0; i < buttons.size(); ++i)
        EXPECT_GT(iconInk(buttons[i]).lightness(), light[i] + 40) << buttons[i]->accessibleName().toStdString();
    // Going back must give exactly the first values, since the same ink is drawn again. It also
    // leaves the application in Light for the tests that run after this one in the same process.
    AppAppearances::apply(AppAppearance::Light);
    QCoreApplication::processEvents();
    for (qsizetype i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(iconInk(buttons[i]).lightness(), light[i]);
}

// A quote of a reply is drawn as a quote, its markers gone; a table wider
// than the reply shows the bar it scrolls with.
TEST(AssistantLayout, QuotesAndWideTablesInAReply)
{
    AgentTestKit kit;
    QWidget reply;
    reply.setAutoFillBackground(true);
    auto *column = new QVBoxLayout(&reply);
    column->setContentsMargins(14, 14, 14, 14);
    // The view is allocated with the reply as its parent, which deletes it. It therefore needs no
    // Shown, whose purpose is to hand content back to a test that owns it.
    auto *markdown = new MarkdownView(*kit.workspace, quotedReply, &reply);
    column->addWidget(markdown);
    column->addStretch(1);
    reply.resize(360, 520);
    reply.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&reply));
    QCoreApplication::processEvents();

    // The exact count guards the indexes used below, and the casts that follow give null when a
    // block is of another class, which the assertions turn into a clear failure instead of a
    // crash.
    ASSERT_EQ(markdown->blockViews().size(), 4);
    auto *quote = qobject_cast<MarkdownQuote *>(markdown->blockViews()[1]);
    ASSERT_NE(quote, nullptr);
    ASSERT_EQ(quote->content()->blockViews().size(), 1);
    auto *text = qobject_cast<ReplyTextView *>(quote->content()->blockViews()[0]);
    ASSERT_NE(text, nullptr);
    // The source has backticks around the function's name and a marker at the start of both quoted
    // lines. The plain text starting with the bare name, with no marker in it, shows that both
    // were read as formatting.
    EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("aggregate() splits the data"))) << text->toPlainText().toStdString();
    EXPECT_FALSE(text->toPlainText().contains(u'>'));
    EXPECT_EQ(text->palette().color(QPalette::Text), SystemColors::secondaryLabel(reply.palette()));
    EXPECT_GE(boxIn(text, quote).left(), MarkdownQuote::indent);

    auto *table = qobject_cast<MarkdownTable *>(markdown->blockViews()[2]);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->horizontalScrollBar()->isVisible());
    EXPECT_LE(boxIn(table, &reply).right(), reply.width() - 1);
    // The callback sets the height the layout wants at 360 wide, so that the screen holds the
    // whole reply. The colour is checked again here because the reply's palette changes with the
    // appearance: a quote coloured just once would keep the ink of the first.
    test::inBothAppearances([&](const QString &suffix) {
        reply.resize(360, reply.layout()->totalHeightForWidth(360));
        saveScreen(reply, "assistant-quote-and-wide-table" + suffix);
        EXPECT_EQ(text->palette().color(QPalette::Text), SystemColors::secondaryLabel(reply.palette()));
    });
}

// A conversation as it stands while a card waits, in a pane narrower than
// the card's buttons and box want: every row stays inside the pane.
TEST(AssistantLayout, AWaitingCardAndItsTranscriptStayInsideANarrowPane)
{
    AgentTestKit kit;
    const QString skipped = QStringLiteral("The user chose not to run this code. Ask what they would like instead.");
    // A tool call that failed because the user skipped it, so the transcript holds a finished tool
    // row as well as the card that waits.
    StoredConversation::ToolCall look{"toolu_1", "run_r_code", JSONValue::object({{"code", "str(df)"}, {"purpose", "Look at the columns of df"}}),
                                      StoredConversation::ToolCall::Status::Failed, skipped, std::nullopt};
    AgentThread thread(record({SE{SE::User{"and df again", {}}}, SE{SE::Tool{look}},
                               SE{SE::Assistant{"`df` has **3 rows** and 2 columns:\n\n| column | type |\n|---|---|\n| `x` | numeric |\n| `y` | character |"}},
                               SE{SE::User{"plot(df$x, main = \"x\")", {}}}}),
                       AgentProfile::analyst(), &kit.hub(), true);
    // Asked once, before the loop, and never decided. The request belongs to the thread, so each
    // of the three views built below finds it still waiting and shows one card for it. The
    // callback does nothing, as the test expects no answer.
    thread.approvals().request(AgentApproval::Kind::RunCode, "str(df)\nsummary(df$x)", QStringLiteral("Look at the columns of df"),
                               nullptr, [](const std::optional<QString> &) {});
    for (const int width : {300, 240, 200}) {
        SCOPED_TRACE(width);
        ThreadView view(*kit.workspace, thread, nullptr);
        Shown shown(&view, {width, 760});
        QScrollArea *transcript = view.transcript();
        EXPECT_LE(transcript->widget()->width(), transcript->viewport()->width());
        for (const EntryView *row : view.rows())
            EXPECT_LE(boxIn(row, transcript->viewport()).right(), transcript->viewport()->width() - 1);
        const QList<ApprovalCard *> cards = view.findChildren<ApprovalCard *>();
        ASSERT_EQ(cards.size(), 1);
        const ApprovalCard &card = *cards.first();
        // The casts give the three controls one type, which the braced list needs. Each has to lie
        // wholly inside the card, in height as well as in width.
        for (const QWidget *control : {static_cast<const QWidget *>(card.skipButton()), static_cast<const QWidget *>(card.runButton()),
                                       static_cast<const QWidget *>(card.autoRunBox())})
            EXPECT_TRUE(card.rect().contains(boxIn(control, &card))) << control->metaObject()->className();
        // The box's words show whole or end in an ellipsis, never cut.
        const QCheckBox *box = card.autoRunBox();
        EXPECT_TRUE(box->text() == ApprovalCard::autoRunText() || box->text().endsWith(u'\u2026')) << box->text().toStdString();
        // The first check accepts whole words or an ellipsis, but a label could meet it and still
        // be clipped when drawn. The size hint follows the text now set, so it has to fit the
        // width the box was given.
        EXPECT_LE(box->sizeHint().width(), box->width()) << box->text().toStdString();
        inBothAppearances([&](const QString &suffix) {
            saveScreen(shown.window, QStringLiteral("assistant-waiting-card-%1").arg(width) + suffix);
        });
    }
}

// A card restored after a crash shows its whole code, as the same card
// skipped live does: every wrapped line of it, none cut at the bottom.
TEST(AssistantLayout, ARestoredCardShowsItsWholeCode)
{
    AgentTestKit kit;
    // One line of code without a line break, so any further line on the screen comes from
    // wrapping.
    const QString code = QStringLiteral(
        "fit <- lm(mpg ~ wt + hp + disp + drat + qsec, data = mtcars, weights = rep(1, nrow(mtcars)))");
    StoredConversation::Approval waiting;
    waiting.code = code;
    waiting.purpose = QStringLiteral("Fit the model");
    // Saved while the card waited: restored, it reads skipped.
    AgentThread restored(record({SE{SE::User{"fit it", {}}}, SE{SE::ApprovalRequest{waiting}}}), AgentProfile::analyst(),
                         &kit.hub(), true);
    // The live thread starts without the approval entry and gets its card from a request instead.
    // Both cards have the same code and purpose, so they can be held to the same checks.
    AgentThread live(record({SE{SE::User{"fit it", {}}}}), AgentProfile::analyst(), &kit.hub(), true);
    const QUuid card = live.approvals().request(AgentApproval::Kind::RunCode, code, QStringLiteral("Fit the model"),
                                                nullptr, [](const std::optional<QString> &) {});
    for (AgentThread *thread : {&restored, &live}) {
        const bool isLive = thread == &live;
        SCOPED_TRACE(isLive ? "skipped live" : "restored");
        ThreadView view(*kit.workspace, *thread, nullptr);
        Shown shown(&view, {300, 700});
        if (isLive) {
            // Decided only after the view is shown, so the card changes from waiting to skipped in
            // place. That is the path to compare with the restored card, which is built as skipped
            // from the start. The rounds of events let the changed card be laid out again.
            live.approvals().decide(card, false);
            for (int i = 0; i < 4; ++i)
                QCoreApplication::processEvents();
        }
        const QList<ApprovalCard *> cards = view.findChildren<ApprovalCard *>();
        ASSERT_EQ(cards.size(), 1);
        const ConsoleTextView *text = cards.first()->readOnlyCode();
        ASSERT_TRUE(text);
        // What is drawn: the text as the window paints it.
        shown.window.grab();
        QTextDocument *document = text->document();
        // A document laid out at some other width would have a different number of lines, and a
        // height taken from it would not fit what is painted. Wider than the viewport, it counts
        // too few lines and the last ones are cut off.
        EXPECT_EQ(document->textWidth(), text->viewport()->width()) << "laid out at the width it is shown at";
        int lines = 0;
        // A block is one line of the source and its layout holds the lines it wraps to. This code
        // is a single block, so the sum is the number of wrapped lines; at least 3 are wanted, or
        // the height check would prove little.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            lines += block.layout()->lineCount();
        EXPECT_GE(lines, 3) << "the fixture wraps";
        // The document's height can be a fraction while the widget's is whole. Rounding up asks
        // for the full last line: a document 50.4 high needs a view of at least 51.
        EXPECT_GE(text->height(), int(std::ceil(document->size().height()))) << lines << " lines";
        inBothAppearances([&](const QString &suffix) {
            saveScreen(shown.window, QStringLiteral("assistant-card-") + (isLive ? "skipped" : "restored") + suffix);
        });
    }
}

// A stopped reply's mark reads as the note under a reply Vesk closed on.
TEST(AssistantLayout, AStoppedReplyIsMarkedAsACutOneIs)
{
    AgentTestKit kit;
    // Two stops, one after part of a reply and one straight after a question, and last a reply
    // that was cut. The order matters, because the last note is the one the others are compared
    // with.
    AgentThread thread(record({SE{SE::User{"Summarise mtcars", {}}}, SE{SE::Assistant{"`mtcars` has 32 rows and"}},
                               SE{SE::Notice{AgentNotices::stopped()}}, SE{SE::User{"Plot mpg", {}}},
                               SE{SE::Notice{AgentNotices::stopped()}}, SE{SE::User{"And the weight?", {}}},
                               SE{SE::Assistant{"The weight ranges"}}, SE{SE::Notice{AgentNotices::cutReply()}}}),
                       AgentProfile::analyst(), &kit.hub(), true);
    ThreadView view(*kit.workspace, thread, nullptr);
    Shown shown(&view, {320, 560});
    QList<const QLabel *> notes;
    for (const EntryView *row : view.rows()) {
        // Rows without a note give null here and are passed over. The three notices are the ones
        // expected to have a label, which the count below confirms before first() and last() are
        // used.
        if (row->label())
            notes << row->label();
    }
    ASSERT_EQ(notes.size(), 3);
    for (const QLabel *note : notes) {
        EXPECT_EQ(note->font(), notes.last()->font());
        EXPECT_EQ(note->palette().color(QPalette::WindowText), notes.last()->palette().color(QPalette::WindowText));
        EXPECT_TRUE(note->isVisible());
    }
    EXPECT_EQ(notes.first()->text(), QStringLiteral("Stopped."));
    inBothAppearances([&](const QString &suffix) { saveScreen(shown.window, "assistant-stopped-replies" + suffix); });
}

// At the pane's default width a retry's long status wraps inside the pane,
// and a tool row's tab-separated result keeps its columns: its lines do not
// wrap, it scrolls sideways.
TEST(AssistantLayout, TheRetryLineAndAWideToolResultStayInsideThePane)
{
    QString table = QStringLiteral("model\tmpg\tcyl\tdisp\thp\tdrat\twt\tqsec\tvs\tam\tgear\tcarb");
    for (const char *row : {"Mazda RX4\t21.0\t6\t160.0\t110\t3.90\t2.620\t16.46\t0\t1\t4\t4",
                            "Datsun 710\t22.8\t4\t108.0\t93\t3.85\t2.320\t18.61\t1\t1\t4\t1",
                            "Hornet 4 Drive\t21.4\t6\t258.0\t110\t3.08\t3.215\t19.44\t1\t0\t3\t1"})
        table += u'\n' + QString::fromLatin1(row);
    namespace L = vesk::test::lines;
    // The script for the agent: a start and one turn, in which a tool is called, its result comes
    // back under the same id, "t1", and a retry is reported. The turn has no reply after that, so
    // the status line is the last thing to show.
    AgentTestKit kit(JSONValue::object(
                         {{"start", JSONValue::array({L::init()})},
                          {"turns", JSONValue::array({L::turn({L::assistant({L::toolUse("t1", "mcp__vesk__get_data")}),
                                                               L::toolResult("t1", false, table), L::retry(7, 10)})})}})
                         .serializedText());
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    thread->send(QStringLiteral("Show the first rows of mtcars, please"), {});
    // The turn runs in the background, so the view is built only once the retry has arrived. The
    // activity may be absent, and is tested before its text is read.
    ASSERT_TRUE(waitUntil([&] { return thread->activity() && thread->activity()->startsWith("Retrying"); }));

    ThreadView view(*kit.workspace, *thread, nullptr);
    Shown shown(&view, {280, 520});
    const QList<ToolCallRow *> tools = view.findChildren<ToolCallRow *>();
    ASSERT_EQ(tools.size(), 1);
    // The result is measured below, so the row is opened first, and the events after it lay out
    // the pane at the row's new height.
    tools.first()->setExpanded(true);
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    QScrollArea *transcript = view.transcript();
    EXPECT_LE(transcript->widget()->width(), transcript->viewport()->width());
    for (const EntryView *row : view.rows())
        EXPECT_LE(boxIn(row, transcript->viewport()).right(), transcript->viewport()->width() - 1);
    const QLabel *status = view.activityText();
    EXPECT_TRUE(status->isVisible());
    EXPECT_LE(boxIn(status, transcript->viewport()).right(), transcript->viewport()->width() - 1);
    EXPECT_GT(status->height(), status->fontMetrics().height()) << "the status wraps";

    const ToolCallRow &tool = *tools.first();
    EXPECT_FALSE(tool.resultText()->wordWrap());
    // The result is a heading and three rows. With a line spacing of 15 the limit is 5 * 15 + 16 =
    // 91: four lines take 60 and leave room for margins, while four lines each wrapped in two
    // would take 120 and fail.
    EXPECT_LT(tool.resultText()->height(), 5 * tool.resultText()->fontMetrics().lineSpacing() + 16)
        << "four lines, none wrapped";
    // A scroll bar's maximum is above 0 only when the content is wider than the box, so the long
    // lines are reachable and not cut.
    EXPECT_GT(tool.resultBox()->horizontalScrollBar()->maximum(), 0) << "the result scrolls sideways";
    inBothAppearances([&](const QString &suffix) { saveScreen(shown.window, "assistant-retry-and-wide-result" + suffix); });
}

namespace {

// The widgets drawn in the transcript that reach past its right edge, by
// class and text: none should. What scrolls inside its own box (a wide
// table, a long result) is that box's business.
QStringList cutAtTheRight(QScrollArea *transcript)
{
    QStringList cut;
    QWidget *viewport = transcript->viewport();
    for (QWidget *widget : transcript->widget()->findChildren<QWidget *>()) {
        // Widgets that are hidden, or inside something hidden, can keep a stale position that
        // nobody sees.
        if (!widget->isVisible())
            continue;
        bool scrollsInside = false;
        // Looks at each ancestor below the transcript's own widget. It has to stop there: the
        // transcript is a scroll area too, and going on up to it would excuse every widget. A
        // scroll area's own box is still checked, since only what is inside it is passed over.
        for (QWidget *up = widget->parentWidget(); up && up != transcript->widget(); up = up->parentWidget())
            scrollsInside = scrollsInside || qobject_cast<QAbstractScrollArea *>(up) != nullptr;
        if (scrollsInside)
            continue;
        const QRect box = boxIn(widget, viewport);
        // In a viewport 250 wide, a widget ending at 249 fits and one ending at 250 is listed. The
        // text is read as a property, which is simply empty for classes that have none, so any
        // widget can be described.
        if (box.right() > viewport->width() - 1)
            cut << QStringLiteral("%1 \"%2\" to %3").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                        widget->property("text").toString().left(20))
                       .arg(box.right());
    }
    return cut;
}

} // namespace

// Once a plot shows in a conversation, at the pane's default width and at
// its narrowest, every row still fits: the thumbnail gives way keeping its
// shape, and nothing else (the bubbles, a code span, a tool row's chevron,
// the "Not sent" line, the install card's button) is cut under the scroll
// bar.
TEST(AssistantLayout, EveryRowFitsThePaneOnceAPlotShows)
{
    namespace L = vesk::test::lines;
    // Has code spans in its paragraph, which are hard to wrap, and one fenced block, the single
    // CodeBlock looked for below.
    const QString reply = QStringLiteral(
        "The heavier the car, the lower `mtcars$mpg`: see `lm(mpg ~ wt, data = mtcars)`, whose slope is about "
        "`-5.34`.\n\n```r\nplot(mpg ~ wt, data = mtcars, main = \"Fuel economy against weight\")\n```");
    AgentTestKit kit(JSONValue::object(
                         {{"start", JSONValue::array({L::init()})},
                          {"turns", JSONValue::array({L::turn({L::assistant({L::toolUse("t1", "mcp__vesk__run_r_code")}),
                                                               L::toolResult("t1", false, QStringLiteral("Drew Plot 1.")),
                                                               L::assistant({L::text(reply)})})})}})
                         .serializedText());
    // The plot is put in the workspace before the message is sent, so it is there when the
    // scripted result speaks of Plot 1.
    test::addPlot(*kit.workspace, 1, kit.folder.path());
    AgentThread *thread = kit.hub().newThread(AgentProfile::analyst());
    thread->send(QStringLiteral("Plot the fuel economy of every car in mtcars against its weight, please"), {});
    // Waits for the reply to be the last entry, checking for an empty list first because last()
    // needs an element. Sending the next message earlier would put it ahead of the reply.
    ASSERT_TRUE(waitUntil([&] {
        const QList<AgentEntry> &entries = thread->entries();
        return !entries.isEmpty() && entries.last().get<AgentEntry::Assistant>();
    }));
    // A message that waits behind the turn, stopped with it: "Not sent".
    thread->send(QStringLiteral("and colour the points by the number of cylinders"), {});
    thread->stop();
    // Stopping takes effect through events, so the install request is made only after the thread
    // has settled. Its card then comes after the message that was not sent.
    ASSERT_TRUE(waitUntil([&] { return !thread->isBusy(); }));
    thread->approvals().request(AgentApproval::Kind::Install, QStringLiteral("ggplot2"), QStringLiteral("The plot needs ggplot2."), nullptr,
                                [](const std::optional<QString> &) {});

    for (const int width : {int(WindowColumns::sidebarIdeal), int(WindowColumns::sidebarMin)}) {
        SCOPED_TRACE(width);
        ThreadView view(*kit.workspace, *thread, nullptr);
        Shown shown(&view, {width, 640});
        QScrollArea *transcript = view.transcript();
        // The bar narrows the viewport, which is the tight case this test is about. If the
        // conversation became short enough to need no bar, the checks below would pass with more
        // room than intended.
        ASSERT_TRUE(transcript->verticalScrollBar()->isVisible()) << "the transcript scrolls, its bar takes room";
        EXPECT_LE(transcript->widget()->width(), transcript->viewport()->width());
        // Comparing lists, and not just counting, makes a failure print the class, the text and
        // the right edge of each widget that is cut.
        EXPECT_EQ(cutAtTheRight(transcript), QStringList());
        const QList<PlotThumbnail *> thumbnails = view.findChildren<PlotThumbnail *>();
        ASSERT_EQ(thumbnails.size(), 1);
        const PlotThumbnail &thumbnail = *thumbnails.first();
        EXPECT_TRUE(thumbnail.isVisible());
        EXPECT_LT(thumbnail.width(), int(PlotThumbnail::maxWidth)) << "the pane is too narrow for its full size";
        // The height expected for the thumbnail's width at the proportions of its full size. One
        // pixel either way allows for rounding to whole pixels.
        EXPECT_NEAR(thumbnail.height(), thumbnail.width() * PlotThumbnail::maxHeight / PlotThumbnail::maxWidth, 1)
            << "its shape kept";
        EXPECT_FALSE(view.findChildren<ApprovalCard *>().isEmpty());
        // The reply's code block keeps its buttons in the row, their titles
        // where there is room.
        const QList<CodeBlock *> blocks = view.findChildren<CodeBlock *>();
        ASSERT_EQ(blocks.size(), 1);
        // The two widths expect different styles: titles beside the icons at the ideal width,
        // icons alone at the narrowest.
        EXPECT_EQ(blocks.first()->copyButton()->toolButtonStyle(),
                  width == int(WindowColumns::sidebarIdeal) ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        inBothAppearances([&](const QString &suffix) {
            saveScreen(shown.window, QStringLiteral("assistant-plot-%1").arg(width) + suffix);
        });
        // Scrolled to the top, where the plot is.
        transcript->verticalScrollBar()->setValue(0);
        inBothAppearances([&](const QString &suffix) {
            saveScreen(shown.window, QStringLiteral("assistant-plot-%1-top").arg(width) + suffix);
        });
    }
}

// The conversations menu marks one that waits and one at work, and tells
// two of one title apart.
TEST(AssistantLayout, TheConversationsMenuMarksStatesAndTellsTitlesApart)
{
    AgentTestKit kit;
    AgentHub &hub = kit.hub();
    AgentThread *waiting = hub.newThread(AgentProfile::analyst());
    AgentThread *working = hub.newThread(AgentProfile::analyst());
    hub.newThread(AgentProfile::tutor());
    waiting->approvals().request(AgentApproval::Kind::RunCode, QStringLiteral("x <- 1"), std::nullopt, nullptr,
                                 [](const std::optional<QString> &) {});
    // The message is the agent's own name, which leaves both analyst conversations with menu
    // entries that begin with the same word. The assertion after it makes sure the thread is at
    // work while the menu is built, as the busy mark depends on it.
    working->send(QStringLiteral("Analyst"), {});
    ASSERT_TRUE(working->isBusy());
    AssistantPane pane(*kit.workspace);
    Shown shown(&pane, {280, 400});
    QMenu *menu = pane.header()->menu();
    // Fills the menu without opening it, so its entries can be read at once.
    pane.header()->buildMenu();
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    EXPECT_EQ(texts.filter(AssistantHeader::waitingSuffix()).size(), 1) << texts.join('\n').toStdString();
    EXPECT_EQ(texts.filter(AssistantHeader::busySuffix()).size(), 1) << texts.join('\n').toStdString();
    // The space after the name asks for more text behind it, so an entry that is the bare name
    // does not count. The tutor's conversation does not match.
    const QStringList analysts = texts.filter(QRegularExpression("^Analyst "));
    EXPECT_EQ(analysts.size(), 2);
    // value() gives an empty string past the end, where an index would crash: the count above is
    // only an expectation and does not end the test.
    EXPECT_NE(analysts.value(0), analysts.value(1));
    inBothAppearances([&](const QString &suffix) {
        // popup() returns at once, unlike exec(), so the callback can go on to take the screen and
        // close the menu before the next appearance.
        menu->popup(pane.mapToGlobal(QPoint(0, 0)));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        saveScreen(*menu, "assistant-conversations-menu" + suffix);
        menu->close();
    });
    working->stop();
}
