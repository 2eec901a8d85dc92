// The network screens as a player reads them: the hosting captions, the address to give the
// other player and its field, the winner rule, the games found with the remembered address, the
// search's states, the three-row window and the connection attempt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_draw/fixture.hpp"
#include "menu_draw/picture.hpp"
#include "morvi/app/menu.hpp"

namespace {

using namespace menu_test;

// Hosts as the search lists them.
std::vector<std::string> hosts(std::size_t count) {
    // Host k gets 10 + k as its last number, so hosts(3) gives .10, .11 and .12, each followed by
    // :47064. A count of zero gives an empty list, which the tests use for a search that found
    // nothing.
    std::vector<std::string> list;
    for (std::size_t i = 0; i < count; ++i)
        list.push_back("192.168.1." + std::to_string(10 + i) + ":47064");
    return list;
}

}  // namespace

// Only the two hosting rows carry a caption under the rule. JOIN GAME and BACK leave that line
// empty. Each case draws a fresh state into the same picture.
TEST(NetworkGameScreen, RowsAndTheCaptionOfTheHighlightedWayOfHosting) {
    struct Case {
        std::uint64_t selection;
        const char* caption;  // empty: none
    };
    const Case cases[] = {
        {0, "BOTH PLAY AT ONCE"}, {1, "TURNS CHANGE AT A LOST LIFE"}, {2, ""}, {3, ""}};
    const char* rows[] = {"HOST SAME TIME", "HOST TAKE TURNS", "JOIN GAME", "BACK"};
    MenuPicture pic;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        auto menu = on_screen(MenuScreen::NetworkGame);
        menu.selection = c.selection;
        // The second argument is the blink phase, as in the FURTHEST test further down, and every
        // case here draws phase 1.
        pic.draw(menu, 1);
        // Titles are centred over the 304 pixels that start at x 40, so a title of n characters
        // starts at 40 + (304 - 8n) / 2. NETWORK GAME has 12 characters, which gives 144.
        EXPECT_EQ(pic.find(row_y(6), "NETWORK GAME", black), 144);
        // Rows start at y 100 and step 16 pixels. Each label starts at x 72, and only the selected
        // one is black; the rest are white.
        for (std::int64_t k = 0; k < 4; ++k) {
            const bool selected = static_cast<std::uint64_t>(k) == c.selection;
            EXPECT_EQ(pic.find(100 + 16 * k, rows[k], selected ? black : white), 72) << rows[k];
        }
        // The bar starts one pixel above the selected row's text, so selection 2 puts it at 99 +
        // 32 = 131. The marker stands at x 57 on the same row.
        EXPECT_EQ(pic.bar_top(), 99 + 16 * static_cast<std::int64_t>(c.selection));
        EXPECT_EQ(pic.read(57, 100 + 16 * static_cast<std::int64_t>(c.selection), 1, black),
                  marker);
        // The rule below the four rows, and the caption under it or nothing.
        EXPECT_EQ(pic.read(40, row_y(16), 1, light_blue), left_tee);
        EXPECT_EQ(pic.read(336, row_y(16), 1, light_blue), right_tee);
        // An empty caption is checked by its absence: one pixel into row 17 there is no grey at
        // all.
        if (*c.caption != '\0') {
            EXPECT_EQ(pic.find(row_y(17), c.caption, grey), 56);
        } else {
            EXPECT_FALSE(pic.line_has(row_y(17) + 1, grey));
        }
        // Only the picture with the second hosting row highlighted is kept for a person to look
        // at.
        if (c.selection == 1) pic.save("menu_network_game");
    }
}

// The field is at least 15 cells wide and grows to hold up to 21 characters while keeping the same
// centre: 128 + 8 * 15 / 2 and 104 + 8 * 21 / 2 are both 188. The long case also shows the address
// turned into capitals.
TEST(HostingScreen, AddressFieldGrowsWithTheAddressAndStaysCentred) {
    struct Case {
        const char* address;
        const char* shown;
        std::int64_t text_x;  // the field's first text cell
        std::int64_t cells;   // the field's width
    };
    const Case cases[] = {
        {"NO NETWORK", "NO NETWORK", 128, 15},
        {"192.168.1.20", "192.168.1.20", 128, 15},
        // 39 characters of IPv6: the field takes the first 21.
        {"2001:0db8:85a3:0000:0000:8a2e:0370:7334", "2001:0DB8:85A3:0000:0", 104, 21},
    };
    MenuPicture pic;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto menu = on_screen(MenuScreen::Hosting);
        menu.own_address = c.address;
        pic.draw(menu);
        EXPECT_EQ(pic.find(row_y(6), "HOSTING", black), 164);
        EXPECT_EQ(pic.find(row_y(8), "WAITING FOR THE OTHER PLAYER", white), 80);
        EXPECT_EQ(pic.find(row_y(10), "YOUR ADDRESS", grey), 144);
        EXPECT_EQ(pic.find(132, c.shown, yellow), c.text_x);
        // The cell 21 places after the first text cell is blank in every case. For the long
        // address that is the cell right after the cut.
        EXPECT_EQ(pic.read(c.text_x + 8 * 21, 132, 1, yellow), " ");  // nothing past the cut
        // The light-blue border: 3 pixels left of the text, 2 right of the last cell.
        EXPECT_EQ(pic.at(c.text_x - 3, 132), light_blue);
        // The pixel just outside each one-pixel border is the screen's blue, so the border is
        // exactly one column wide on each side.
        EXPECT_EQ(pic.at(c.text_x - 4, 132), blue);
        // For a 15-cell field starting at 128, the right border is at 128 + 120 + 2 = 250 and the
        // blue begins at 251.
        EXPECT_EQ(pic.at(c.text_x + 8 * c.cells + 2, 132), light_blue);
        EXPECT_EQ(pic.at(c.text_x + 8 * c.cells + 3, 132), blue);
    }
}

// Four combinations of discovery and winner rule are drawn. The note asking the other player to
// type the address appears only while discovery is off, and the rule under it is on row 15 either
// way.
TEST(HostingScreen, TypeItNoteOnlyWithoutDiscoveryAndTheWinnerRowAlwaysHighlighted) {
    MenuPicture pic;
    for (const bool discovery : {true, false}) {
        for (const auto rule : {WinnerRule::Score, WinnerRule::Furthest}) {
            SCOPED_TRACE(testing::Message() << discovery << " " << static_cast<int>(rule));
            auto menu = on_screen(MenuScreen::Hosting);
            menu.own_address = "10.0.0.7";
            menu.discovery = discovery;
            menu.settings.winner = rule;
            pic.draw(menu);
            if (discovery) {
                // With discovery on, there is no yellow pixel one pixel into row 14.
                EXPECT_FALSE(pic.line_has(row_y(14) + 1, yellow));
            } else {
                EXPECT_EQ(pic.find(row_y(14), "THE OTHER PLAYER MUST TYPE IT", yellow), 76);
            }
            EXPECT_EQ(pic.read(40, row_y(15), 1, light_blue), left_tee);
            EXPECT_EQ(pic.read(336, row_y(15), 1, light_blue), right_tee);
            // The selection is never set here, yet the bar stands at 171, one pixel above the
            // WINNER row at y 172, in all four combinations.
            EXPECT_EQ(pic.bar_top(), 171);
            EXPECT_EQ(pic.find(172, "WINNER", black), 72);
            // The value field is 8 cells wide from x 256. SCORE has five characters, so it moves
            // (8 - 5) / 2 = 1 cell in, to x 264, while FURTHEST fills the field from 256.
            const bool furthest = rule == WinnerRule::Furthest;
            // An 8-cell value field ending three cells before the row's end, value centred.
            EXPECT_EQ(pic.find(172, furthest ? "FURTHEST" : "SCORE", black), furthest ? 256 : 264);
            // Only the picture without discovery and with FURTHEST is saved.
            if (!discovery && furthest) pic.save("menu_hosting");
        }
    }
}

// Cells map to pixels as x = 8 * cell + 32, so cell 27 is x 248, cell 28 is x 256 and cell 36 is x
// 320. The same state is drawn in both blink phases.
TEST(HostingScreen, FurthestFillsItsEightCellsAndEachArrowKeepsACellOfItsOwn) {
    MenuPicture pic;
    auto menu = on_screen(MenuScreen::Hosting);
    menu.own_address = "10.0.0.7";
    menu.settings.winner = WinnerRule::Furthest;
    for (const unsigned blink : {0u, 1u}) {
        SCOPED_TRACE(blink);
        pic.draw(menu, blink);
        // The word in cells 28 to 35, the arrows in cells 27 and 36, stepping out on the blink.
        EXPECT_EQ(pic.read(256, 172, 8, black), "FURTHEST");
        // In phase 1 the glyph in cell 27 moves one pixel left and the marker in cell 36 one pixel
        // right, away from the word.
        EXPECT_EQ(pic.read(248 - blink, 172, 1, black), "\xE2\x97\x80");
        EXPECT_EQ(pic.read(320 + blink, 172, 1, black), marker);
        // Nothing of the word reaches into the arrows' cells, nor of the arrows into the word's.
        for (std::int64_t y = 172; y < 180; ++y) {
            // Columns 254 and 255 end the left arrow's cell, and 320 to 322 begin the right one's.
            // They stay the bar's yellow in both phases, so the one-pixel step carries neither
            // arrow into these columns.
            for (const std::int64_t x : {254, 255, 320, 321, 322}) {
                EXPECT_EQ(pic.at(x, y), yellow) << x << "," << y;
            }
            EXPECT_EQ(pic.at(256, y), yellow) << y;  // the word's first column is blank
            EXPECT_EQ(pic.at(319, y), yellow) << y;  // and so is its last
        }
    }
}

// The list is the found hosts in order, then the remembered address marked (LAST) when the search
// did not find it. Only three rows show, so with five hosts the remembered address lies below the
// window whether found or not.
TEST(JoinGameScreen, RowsAreTheFoundHostsThenTheRememberedAddressUnlessFound) {
    struct Case {
        std::size_t hosts;
        const char* last_address;
        std::vector<std::string> rows;  // the visible rows, top down
    };
    const Case cases[] = {
        {0, "", {}},
        {0, "10.0.0.9:47064", {"10.0.0.9:47064 (LAST)"}},
        {1, "", {"192.168.1.10:47064"}},
        // The remembered address found by the search is listed once, without the mark.
        {1, "192.168.1.10:47064", {"192.168.1.10:47064"}},
        {1, "10.0.0.9:47064", {"192.168.1.10:47064", "10.0.0.9:47064 (LAST)"}},
        {5,
         "192.168.1.12:47064",
         {"192.168.1.10:47064", "192.168.1.11:47064", "192.168.1.12:47064"}},
        {5, "10.0.0.9:47064", {"192.168.1.10:47064", "192.168.1.11:47064", "192.168.1.12:47064"}},
    };
    MenuPicture pic;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hosts << " hosts, last " << c.last_address);
        auto menu = on_screen(MenuScreen::JoinGame);
        menu.found_hosts = hosts(c.hosts);
        menu.settings.last_address = c.last_address;
        pic.draw(menu);
        for (std::size_t k = 0; k < 3; ++k) {
            const std::int64_t y = 100 + 16 * static_cast<std::int64_t>(k);
            // The selection is not set, and the first row is expected to be highlighted whenever
            // there is one.
            const auto colour = k == 0 ? black : white;
            if (k < c.rows.size()) {
                EXPECT_EQ(pic.find(y, c.rows[k], colour), 72) << k;
            } else {
                // A missing row leaves no white pixel one pixel into its line.
                EXPECT_FALSE(pic.line_has(y + 1, white)) << k;
            }
        }
        // With no row at all there is no bar.
        EXPECT_EQ(pic.bar_top(), c.rows.empty() ? std::nullopt : std::optional<std::int64_t>(99));
        if (c.hosts == 1 && c.rows.size() == 2) pic.save("menu_join_game");
    }
}

// Five hosts and no remembered address give rows 0 to 4. The window scrolls only when the
// selection passes the third slot: selection 3 shows rows 1 to 3 and selection 4 shows rows 2 to
// 4, both with the bar in the bottom slot at 131.
TEST(JoinGameScreen, ThreeRowWindowFollowsTheSelection) {
    struct Case {
        std::uint64_t selection;
        std::size_t first;                    // first visible row
        std::optional<std::int64_t> bar_top;  // none: the selection is beyond the rows
    };
    // Selections past the last row, 5 or 99, keep the window at its last position and draw no bar.
    const Case cases[] = {{0, 0, 99},  {1, 0, 115},          {2, 0, 131},          {3, 1, 131},
                          {4, 2, 131}, {5, 2, std::nullopt}, {99, 2, std::nullopt}};
    MenuPicture pic;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        auto menu = on_screen(MenuScreen::JoinGame);
        menu.found_hosts = hosts(5);
        menu.selection = c.selection;
        pic.draw(menu);
        EXPECT_EQ(pic.bar_top(), c.bar_top);
        for (std::size_t k = 0; k < 3; ++k) {
            // c.first + k is at most 2 + 2 = 4, inside the five hosts.
            const auto& address = menu.found_hosts[c.first + k];
            const std::int64_t y = 100 + 16 * static_cast<std::int64_t>(k);
            // For selections 5 and 99 no visible row matches, so all three rows are white.
            const bool selected = c.first + k == c.selection;
            EXPECT_EQ(pic.find(y, address, selected ? black : white), 72) << k;
        }
    }
}

// The first draw has nothing typed, so the found host is highlighted. Typing an address then moves
// the highlight off the list.
TEST(JoinGameScreen, LongAddressesAreCutAndATypedAddressTakesTheHighlight) {
    auto menu = on_screen(MenuScreen::JoinGame);
    menu.found_hosts = {"1111:2222:3333:4444:5555:6666:7777:8888"};
    menu.settings.last_address = "1111:2222:3333:4444:5555:6666:7777:9999";
    MenuPicture pic;
    pic.draw(menu);
    // A found address keeps 29 characters. The remembered one keeps 21, so with its (LAST) mark it
    // takes 28 cells. The cell read after each is blank.
    EXPECT_EQ(pic.read(72, 100, 30, black), "1111:2222:3333:4444:5555:6666 ");
    EXPECT_EQ(pic.read(72, 116, 29, white), "1111:2222:3333:4444:5 (LAST) ");
    // The field shows the cursor even while empty.
    EXPECT_EQ(pic.read(104, 180, 2, yellow), "_ ");

    // Once text is typed no row is highlighted: the bar is gone and the first host turns white.
    menu.typed_address = "10.0.0.1";
    pic.draw(menu);
    EXPECT_EQ(pic.bar_top(), std::nullopt);
    EXPECT_EQ(pic.find(100, "1111:2222:3333:4444:5555:6666", white), 72);
    EXPECT_EQ(pic.find(row_y(16), "OR TYPE THE ADDRESS", grey), 116);
    // The typed text is followed by the cursor, in the field that starts at x 104 on y 180.
    EXPECT_EQ(pic.read(104, 180, 10, yellow), "10.0.0.1_ ");
    EXPECT_EQ(pic.read(40, row_y(14), 1, light_blue), left_tee);
}

// Any found host gives GAMES FOUND in grey. With none, state 0 reads as searching in grey, and
// states 1 and 2 read in yellow. Lines are centred like titles: SEARCH NOT POSSIBLE has 19
// characters and starts at 40 + (304 - 152) / 2 = 116.
TEST(JoinGameScreen, SearchStateLine) {
    struct Case {
        std::uint8_t state;
        std::size_t hosts;
        const char* text;
        std::uint32_t colour;
        std::int64_t x;
    };
    const Case cases[] = {
        {0, 0, "SEARCHING...", grey, 144},
        {1, 0, "NO GAME FOUND", yellow, 140},
        {2, 0, "SEARCH NOT POSSIBLE", yellow, 116},
        // A host that answered counts whatever the state says.
        {1, 1, "GAMES FOUND", grey, 148},
        {2, 1, "GAMES FOUND", grey, 148},
    };
    MenuPicture pic;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.state} << " " << c.hosts);
        auto menu = on_screen(MenuScreen::JoinGame);
        menu.search_state = c.state;
        menu.found_hosts = hosts(c.hosts);
        pic.draw(menu);
        EXPECT_EQ(pic.find(row_y(4), "JOIN GAME", black), 156);
        EXPECT_EQ(pic.find(row_y(6), c.text, c.colour), c.x);
    }
}

// While connecting, a typed address wins. Otherwise the address of the selected row is shown, the
// remembered one without its mark, and a selection past the rows shows no address.
TEST(JoinGameScreen, ConnectingShowsTheAddressBeingJoined) {
    struct Case {
        const char* typed;
        std::size_t hosts;
        std::uint64_t selection;
        const char* shown;  // empty: no address line
    };
    const Case cases[] = {
        {"10.0.0.1:47064", 2, 1, "10.0.0.1:47064"},
        {"", 2, 1, "192.168.1.11:47064"},
        {"", 2, 2, "10.0.0.9:47064"},  // the remembered address, without its mark
        {"", 2, 3, ""},                // beyond the rows
        {"", 0, 0, "10.0.0.9:47064"},
    };
    MenuPicture pic;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed << " " << c.selection);
        auto menu = on_screen(MenuScreen::JoinGame);
        menu.connecting = true;
        menu.typed_address = c.typed;
        menu.found_hosts = hosts(c.hosts);
        menu.settings.last_address = "10.0.0.9:47064";
        menu.selection = c.selection;
        pic.draw(menu);
        // While connecting, the title is drawn on row 8 instead of row 4, and no bar is drawn.
        EXPECT_EQ(pic.find(row_y(8), "JOIN GAME", black), 156);
        EXPECT_EQ(pic.find(row_y(11), "CONNECTING...", yellow), 140);
        const std::string shown = c.shown;
        if (shown.empty()) {
            EXPECT_FALSE(pic.line_has(row_y(13) + 1, white));
        } else {
            EXPECT_EQ(pic.find(row_y(13), shown, white),
                      40 + (304 - 8 * static_cast<std::int64_t>(shown.size())) / 2);
        }
        EXPECT_EQ(pic.bar_top(), std::nullopt);
        // Only the case joining the second found host with nothing typed is saved.
        if (c.selection == 1 && *c.typed == '\0') pic.save("menu_join_connecting");
    }
}
