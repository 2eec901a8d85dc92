// The synthetic test edition: its contents, packed program and disks. Every value here is made
// up; the contents mix code-like bytes, text, noise, runs and far repeats so that the packer
// uses every form of the depacker's stream.
#include "edition.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "edition_game.hpp"
#include "image_bytes.hpp"
#include "morvi/testkit/disk_writer.hpp"
#include "song.hpp"

namespace slv_kit {

namespace {

using morvi::Addr;
using Memory = std::array<std::uint8_t, 0x10000>;

// A fixed pseudo-random byte stream.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    std::uint8_t next() {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(state_ >> 16);
    }

private:
    std::uint32_t state_;
};

void fill_noise(Memory& m, Addr from, int count, std::uint32_t seed) {
    Noise noise(seed);
    for (int i = 0; i < count; ++i) m[static_cast<Addr>(from + i)] = noise.next();
}

void put_text(Memory& m, Addr at, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        m[static_cast<Addr>(at + i)] = static_cast<std::uint8_t>(text[i]);
    }
}

// Code-like bytes: short fragments drawn from a few dozen, so that pairs and triples recur
// at many distances.
void fill_code(Memory& m, Addr from, Addr to) {
    static constexpr std::uint8_t fragments[][3] = {
        {0xa9, 0x00, 0x8d}, {0xad, 0x12, 0xd0}, {0x85, 0xfb, 0xa2}, {0xbd, 0x00, 0xc8},
        {0x9d, 0x00, 0xd8}, {0xe8, 0xd0, 0xf7}, {0x20, 0x50, 0x56}, {0x60, 0xea, 0x18},
        {0x69, 0x01, 0xc9}, {0xb0, 0x04, 0x38}, {0xe9, 0x28, 0x4c}, {0xa5, 0x31, 0x29},
    };
    Noise noise(0x1d10);
    Addr a = from;
    while (a < to) {
        const auto& f = fragments[noise.next() % std::size(fragments)];
        const int length = 1 + noise.next() % 3;
        for (int i = 0; i < length && a < to; ++i) m[a++] = f[i];
        if (noise.next() % 5 == 0 && a < to) m[a++] = noise.next();
    }
}

// The made-up song: three voices over four positions of 16 rows each, with effects on voice
// 2's lists.
void write_song(Memory& m) {
    SongWriter song(m, 2, 15);
    Instrument lead;
    lead.attack_decay = 0x09;
    lead.sustain_release = 0xa8;
    lead.pulse_up = 8;
    lead.pulse_down = 8;
    lead.pulse_step = 0x20;
    lead.effects = 0x10;
    lead.vib_period = 6;
    lead.vib_step = 2;
    lead.vib_limit = 6;
    lead.vib_increment = 1;
    lead.vib_delay = 10;
    Instrument bass;
    bass.control_on = 0x21;
    bass.control_off = 0x20;
    bass.attack_decay = 0x05;
    bass.sustain_release = 0x60;
    Instrument chord;
    chord.control_on = 0x11;
    chord.control_off = 0x10;
    chord.control_arp = 0x41;
    Instrument pad;
    pad.control_on = 0x81;
    pad.control_off = 0x80;
    pad.filter = FilterSetting{0xf4, 0x30, 20, 20, 0x84, 1, 0x11};
    const auto i_lead = song.instrument(lead);
    const auto i_bass = song.instrument(bass);
    const auto i_chord = song.instrument(chord);
    const auto i_pad = song.instrument(pad);
    const auto major = song.arpeggio({0, 4, 7, 0x8c, 0xff});
    const auto minor = song.arpeggio({0, 3, 7, 0xff});

    const auto melody =
        song.pattern({note(36, i_lead, 3, 4), note(40, i_lead, 3, 4), note(43, i_lead, 2, 2),
                      note(41, i_lead, 2, 2), note(40, i_lead | 0x10, 3, 4, false)});
    const auto bass_line = song.pattern(
        {note(12, i_bass, 2, 4), rest(1, 4), note(19, i_bass, 2, 4), note(17, i_bass, 2, 4)});
    const auto chords =
        song.pattern({note(24, i_chord, 8, 8, true, major), note(21, i_chord, 8, 8, true, minor)});
    const auto pads = song.pattern({note(31, i_pad, 12, 16)});
    const auto jingle =
        song.pattern({note(60, i_lead | 0x80, 1, 1), note(64, i_lead | 0x80, 1, 2)});
    const auto thud = song.pattern({note(5, i_bass | 0xa0, 1, 3)});

    for (int p = 0; p < 4; ++p) {
        song.position(p, 0, melody, p == 2 ? 5 : 0);
        song.position(p, 1, bass_line, p == 3 ? 2 : 0);
        song.position(p, 2, p % 2 ? pads : chords);
    }
    song.position(8, 2, jingle);
    song.position(9, 2, thud);
    song.position(10, 2, jingle, 12);
    for (int t = 0; t < 9; ++t) {
        Track track;
        track.start = static_cast<std::uint8_t>(t % 4);
        track.end = 3;
        track.stop_at_end = (t == 6 || t == 7) ? 1 : 0;
        if (t == 5) track.updates[2] = 0;
        song.track(t, track);
    }
}

// Text as screen codes into memory.
void put_codes(Memory& m, Addr at, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        m[static_cast<Addr>(at + i)] = static_cast<std::uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 1
                                                                 : c == ' '           ? 0
                                                                                      : c);
    }
}

// The texts that the intro, the title and the screens around a game copy to the screen.
void write_screen_texts(Memory& m) {
    put_codes(m, 0x0fb6, "   A GAME OF THE MORVI TEST KIT   ");
    put_codes(m, 0x0fd8, "  SILVARA PREVIEW  ");
    put_codes(m, 0x0feb, "   THE TEST EDITION  ");
    put_codes(m, 0x1000, "   PRESS FIRE   ");
    put_codes(m, 0x2e01, "  SILVARA TEST EDITION   PRESS FIRE  ");
    put_codes(m, 0x2e25,
              "WALK AND JUMP THROUGH THREE SHORT STAGES  HIT THE BLOCKS  COLLECT THE GEMS  "
              "   REACH THE EXIT OF EACH STAGE AND WATCH OUT FOR THE WALKERS AND THE FLIERS");
    put_codes(m, 0x49a2, " SELECT THE STAGE ");
    // The strip under the table while it waits to be left, after a name entry or without one;
    // the text stands where the strip's cells keep their colour (the name's places, further
    // right, are coloured by the entry's cursor marks).
    put_codes(m, 0x5133, "      PRESS FIRE                ");
    // The name entry's line: the prompt, then the dots of the name's eleven places.
    put_codes(m, 0x5153, "YOUR NAME PLEASE ...........");
    // The cell before the places goes into the table with the name: a space (code 32) rather
    // than code 0, which the high-score table draws as a black block.
    m[0x5163] = 0x20;
    put_codes(m, 0x516f, " GAME SAVED");
    put_codes(m, 0x2423, "GREAT");
    put_codes(m, 0x245b, "GAME ");
    put_codes(m, 0x25f2, "OVER ");
}

Memory build_edition() {
    Memory m{};
    // Bytes for the packer in places that no routine of the engine reads: code-like bytes and
    // lines of text in the map buffer, which every stage clears.
    fill_code(m, edition_bottom, 0x0fb6);
    for (int line = 0; line < 30; ++line) {
        static constexpr std::string_view words[] = {"SILVARA ", "EDITION ",    "PREVIEW ",
                                                     "STAGE ",   "PRESS FIRE ", "HIGH SCORES "};
        put_text(m, static_cast<Addr>(0x1010 + 40 * line), words[line % 6]);
        put_text(m, static_cast<Addr>(0x1010 + 40 * line + 20), words[(line * 5 + 1) % 6]);
    }
    // Noise: long literal runs.
    fill_noise(m, 0x7000, 0x02c0, 0x5eed);
    // Far repeats across the pages: distances of exactly 255 and of 400.
    fill_noise(m, 0x9000, 0x0300, 0xfa7);
    std::copy(m.begin() + 0x9100, m.begin() + 0x9128, m.begin() + 0x9001);
    std::copy(m.begin() + 0x9200, m.begin() + 0x9230, m.begin() + 0x9070);
    // Short repeats followed by noise of 63 bytes or more, and by a few bytes.
    fill_noise(m, 0x9300, 0x0200, 0xbeef);
    for (int k = 0; k < 5; ++k) {
        const auto at = static_cast<Addr>(0x9310 + 0x60 * k);
        std::copy(m.begin() + at + 0x30, m.begin() + at + 0x34, m.begin() + at);
        std::copy(m.begin() + at + 0x20, m.begin() + at + 0x23, m.begin() + at + 0x10);
    }
    m[0x1d10] = 0x20;  // the intro is still to be shown
    write_song(m);
    write_screen_texts(m);
    write_game(m, test_game());
    return m;
}

std::vector<std::uint8_t> write_disk(const std::vector<std::vector<std::uint8_t>>& programs,
                                     bool g64) {
    std::vector<testkit::DiskFile> files;
    int n = 0;
    for (const auto& p : programs) {
        files.push_back({std::string("PROGRAM ") + static_cast<char>('A' + n++), 0x82, p});
    }
    testkit::DiskOptions disk;
    disk.name = "SILVARA";
    disk.id = "S2";
    return g64 ? testkit::write_g64(files, disk) : testkit::write_d64(files, disk);
}

}  // namespace

const std::array<std::uint8_t, 0x10000>& edition_source() {
    static const Memory source = build_edition();
    return source;
}

const PackedStream& edition_stream() {
    static const PackedStream stream = pack(edition_source(), edition_bottom, edition_top);
    return stream;
}

const std::vector<std::uint8_t>& edition_program() {
    static const auto file = program_file(edition_stream());
    return file;
}

const std::vector<std::uint8_t>& edition_image() {
    static const auto image =
        expected_image(edition_program(), {}, edition_source(), edition_bottom, edition_top);
    return image;
}

namespace {

// Letters and digits as screen codes.
std::vector<std::uint8_t> screen_codes(std::string_view text) {
    std::vector<std::uint8_t> codes;
    for (const char c : text) {
        if (c >= 'A' && c <= 'Z') {
            codes.push_back(static_cast<std::uint8_t>(c - 'A' + 1));
        } else {
            codes.push_back(static_cast<std::uint8_t>(c));
        }
    }
    return codes;
}

std::vector<std::uint8_t> build_play_image() {
    auto m = edition_image();
    const auto put = [&](Addr a, std::uint8_t v) { m[a] = v; };
    // Messages 0-23 from $9000: the players' names, then "MESSAGE k".
    Addr at = 0x9000;
    for (int k = 0; k < 24; ++k) {
        const std::string text =
            k < 2 ? "PLAYER " + std::to_string(k + 1) : "MESSAGE " + std::to_string(k);
        put(static_cast<Addr>(0x23c9 + k), static_cast<std::uint8_t>(at & 0xff));
        put(static_cast<Addr>(0x23e1 + k), static_cast<std::uint8_t>(at >> 8));
        for (const auto c : screen_codes(text)) put(at++, c);
        put(at++, 0xff);
    }
    // One stage record for every ordinary stage: start at x 60, y 100, a timer of 3, a stage
    // step of 1, then the name, no shapes and no objects.
    const Addr record = 0x9400;
    const std::array<std::uint8_t, 16> fields{0, 0,    1, 0, 0x03, 0x00, 0,  0,
                                              0, 0x06, 0, 7, 60,   100,  60, 100};
    for (std::size_t i = 0; i < fields.size(); ++i) put(static_cast<Addr>(record + i), fields[i]);
    at = static_cast<Addr>(record + 16);
    put(at++, 14);  // the name's column
    for (const auto c : screen_codes("TEST STAGE")) put(at++, c);
    put(at++, 0xff);
    put(at++, 0xff);  // the end of the shape records
    put(at++, 0xff);  // the end of the spawn list
    for (int t = 0; t < 14; ++t) put_word(m, static_cast<Addr>(0x8fbc + 2 * t), record);
    // The death jump: up by 4, 3, 2 and 1, then down.
    const std::array<std::uint8_t, 6> speeds{1, 4, 3, 2, 1, 0xf0};
    for (std::size_t i = 0; i < speeds.size(); ++i) put(static_cast<Addr>(0x8d69 + i), speeds[i]);
    // One sprite block in each bank of blocks.
    put(0xed3f, 0x80);
    put(0xb5ff, 0x80);
    // Empty high-score tables, in which any score takes a place.
    std::fill(m.begin() + 0x5192, m.begin() + 0x5192 + 125, std::uint8_t{0});
    std::fill(m.begin() + 0x523e, m.begin() + 0x523e + 125, std::uint8_t{0});
    return m;
}

}  // namespace

const std::vector<std::uint8_t>& play_image() {
    static const auto image = build_play_image();
    return image;
}

std::vector<std::uint8_t> scores_with_both_players_out() {
    constexpr Addr block = 0x5192;
    const auto& image = play_image();
    std::vector<std::uint8_t> scores(image.begin() + block, image.begin() + 0x5228);
    const auto cell = [&scores](Addr a) -> std::uint8_t& {
        return scores[static_cast<std::size_t>(a - block)];
    };
    cell(0x5210) = 0xff;  // a saved game is present
    // The saved copy of $02E1-$02F7: player 0 playing stage 1 with three lives.
    for (Addr a = 0x5211; a <= 0x5227; ++a) cell(a) = 0;
    cell(0x5211 + 1 + 2 * 7) = 1;
    cell(0x5211 + 1 + 2 * 8) = 3;
    cell(0x5211 + 0x13) = 1;  // $02F4
    cell(0x5211 + 0x14) = 2;  // $02F5
    return scores;
}

std::vector<std::uint8_t> short_program() {
    return {0x01, 0x08, 0x0b, 0x08, 0x0a, 0x00, 0x99, '"', 'H', 'I', '"', 0, 0, 0};
}

SmallProgram small_program() {
    SmallProgram p;
    fill_code(p.source, 0x0b00, 0x0e00);
    fill_noise(p.source, 0x0e00, 0x0e00, 0x5a11);
    std::fill(p.source.begin() + 0x1c00, p.source.begin() + 0x2200, std::uint8_t{0xee});
    p.stream = pack(p.source, 0x0b00, 0x2300);
    p.file = program_file(p.stream);
    p.image = expected_image(p.file, {}, p.source, 0x0b00, 0x2300);
    return p;
}

SmallProgram periodic_program(const std::array<std::uint8_t, 16>& block) {
    SmallProgram p;
    for (Addr a = 0x0801; a < 0x1000; ++a) p.source[a] = block[(a - 0x0801u) % 16];
    p.stream = pack(p.source, 0x0801, 0x1000);
    p.file = program_file(p.stream);
    p.image = expected_image(p.file, {}, p.source, 0x0801, 0x1000);
    return p;
}

std::vector<std::uint8_t> disk_d64(const std::vector<std::vector<std::uint8_t>>& programs) {
    return write_disk(programs, false);
}

std::vector<std::uint8_t> disk_g64(const std::vector<std::vector<std::uint8_t>>& programs) {
    return write_disk(programs, true);
}

}  // namespace slv_kit
