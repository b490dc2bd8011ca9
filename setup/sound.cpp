// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/sound.h"

#include "config/config.h"
#include "foundation/misc.h"
#include "setup/game_select.h"
#include "textscreen/textscreen.h"

#include <cstdlib>
#include <cstring>

// Keeps the sound settings in plain globals, gives them defaults that depend on the family, binds
// them to their configuration names and builds the dialog that edits them. The dialog's widgets
// receive the addresses of these same globals, so nothing is copied back when it closes. The OPL
// chip is the exception: its dropdown edits opl_chip_type, from which UpdateOplChipOption rebuilds
// snd_dmxoption. The family must be selected before binding, since selected_mission decides the
// defaults, the entries bound and the widgets offered.
int snd_sfxdevice, snd_musicdevice;
int snd_channels, snd_samplerate;
int sfx_volume, music_volume;
int use_libsamplerate;
float libsamplerate_scale;
int gus_ram_kb;
char *gus_patch_path, *music_pack_path, *timidity_cfg_path;
int snd_sbport, snd_sbirq, snd_sbdma, snd_mport;
int snd_maxslicetime_ms;
char *snd_musiccmd, *snd_dmxoption;
int snd_cachesize;
int opl_io_port;
int snd_pitchshift;
int voice_volume, show_talk;

namespace {

// Frees the old string first, so repeated resets do not leak; at program start the pointer is
// null, which free ignores. Each variable gets a heap copy of its own, so one can be freed without
// touching the others.
void SetEmptyString(char **variable) {
    free(*variable);
    *variable = M_DupString("");
}

} // namespace

// The one list of defaults, the selected family's where they differ: applied when the entries
// are bound and by every reset.
void ResetSoundVariables() {
    const bool umbrane_or_runak =
        selected_mission == MISSION_UMBRANE || selected_mission == MISSION_RUNAK;
    const bool tolvar = selected_mission == MISSION_TOLVAR;
    snd_sfxdevice = SFX_DEVICE_DIGITAL;
    snd_musicdevice = MUSIC_DEVICE_OPL;
    snd_channels = 8;
    snd_samplerate = 44100;
    sfx_volume = umbrane_or_runak ? 10 : 8;
    // Gives 10 for Umbrane and Runak, 13 for Tolvar and 8 for any other family.
    music_volume = umbrane_or_runak ? 10 : tolvar ? 13 : 8;
    use_libsamplerate = 0;
    libsamplerate_scale = 0.65f;
    gus_ram_kb = 1024;
    SetEmptyString(&gus_patch_path);
    SetEmptyString(&music_pack_path);
    SetEmptyString(&timidity_cfg_path);
    snd_sbport = 0;
    snd_sbirq = 0;
    snd_sbdma = 0;
    snd_mport = 0;
    snd_maxslicetime_ms = 28;
    SetEmptyString(&snd_musiccmd);
    SetEmptyString(&snd_dmxoption);
    // The product is 67108864, well within an int.
    snd_cachesize = 64 * 1024 * 1024;
    opl_io_port = 0x388;
    snd_pitchshift = umbrane_or_runak ? 1 : 0;
    voice_volume = 15;
    show_talk = 0;
}

void BindSoundVariables() {
    ResetSoundVariables();
    M_BindConfigInt("snd_sfxdevice", &snd_sfxdevice);
    M_BindConfigInt("snd_musicdevice", &snd_musicdevice);
    M_BindConfigInt("snd_channels", &snd_channels);
    M_BindConfigInt("snd_samplerate", &snd_samplerate);
    M_BindConfigInt("sfx_volume", &sfx_volume);
    M_BindConfigInt("music_volume", &music_volume);
    M_BindConfigInt("use_libsamplerate", &use_libsamplerate);
    M_BindConfigFloat("libsamplerate_scale", &libsamplerate_scale);
    M_BindConfigInt("gus_ram_kb", &gus_ram_kb);
    M_BindConfigString("gus_patch_path", &gus_patch_path);
    M_BindConfigString("music_pack_path", &music_pack_path);
    M_BindConfigString("timidity_cfg_path", &timidity_cfg_path);
    M_BindConfigInt("snd_sbport", &snd_sbport);
    M_BindConfigInt("snd_sbirq", &snd_sbirq);
    M_BindConfigInt("snd_sbdma", &snd_sbdma);
    M_BindConfigInt("snd_mport", &snd_mport);
    M_BindConfigInt("snd_maxslicetime_ms", &snd_maxslicetime_ms);
    M_BindConfigString("snd_musiccmd", &snd_musiccmd);
    M_BindConfigString("snd_dmxoption", &snd_dmxoption);
    M_BindConfigInt("snd_cachesize", &snd_cachesize);
    M_BindConfigInt("opl_io_port", &opl_io_port);
    M_BindConfigInt("snd_pitchshift", &snd_pitchshift);
    // The reset gives these two values in every family, but only Tolvar binds them to
    // configuration entries.
    if (selected_mission == MISSION_TOLVAR) {
        M_BindConfigInt("voice_volume", &voice_volume);
        M_BindConfigInt("show_talk", &show_talk);
    }
}

namespace {

constexpr const char *help_url = QV_HELP_BASE_URL "setup-sound";

// The OPL chip shown by the dropdown: 0 OPL2, 1 OPL3. It is no entry of its own but lives in
// snd_dmxoption.
int opl_chip_type = 0;

// Indexed by opl_chip_type, so the order matters: UpdateOplChipOption takes 1 to mean OPL3.
const char *const opl_chip_labels[] = {"OPL2", "OPL3"};

const char *const timidity_extensions[] = {"cfg", nullptr};

// An option block's contents, indented under the radio button of its device.
TS_Table *IndentedRow(TS_Widget *widget) {
    return TS_NewHorizBox(TS_NewStrut(4, 0), widget, nullptr);
}

// The table has two columns: each strut fills a left cell and so indents the label or selector
// beside it, which makes four rows. The conditional ties the whole block to snd_musicdevice
// holding the native MIDI value.
TS_Widget *NativeMidiBlock() {
    TS_Table *table = TS_NewTableWithWidgets(
        2, TS_NewStrut(4, 0), TS_NewLabel("Timidity configuration file: "), TS_NewStrut(4, 0),
        TS_NewFileSelector(&timidity_cfg_path, 34, "Select Timidity config file",
                           timidity_extensions),
        TS_NewStrut(4, 0), TS_NewLabel("Digital music pack directory: "), TS_NewStrut(4, 0),
        TS_NewFileSelector(&music_pack_path, 34,
                           "Select directory containing music pack config files", TS_DIRECTORY),
        nullptr);
    return TS_WIDGET(TS_NewConditional(&snd_musicdevice, MUSIC_DEVICE_NATIVE_MIDI, table));
}

TS_Widget *GusBlock() {
    TS_Table *table = TS_NewTableWithWidgets(
        2, TS_NewStrut(4, 0), TS_NewLabel("Path to patch files: "), TS_NewStrut(4, 0),
        TS_NewFileSelector(&gus_patch_path, 34, "Select directory containing GUS patches",
                           TS_DIRECTORY),
        nullptr);
    return TS_WIDGET(TS_NewConditional(&snd_musicdevice, MUSIC_DEVICE_GUS, table));
}

TS_Widget *OplBlock() {
    // Derived afresh from the string each time the dialog is built. The text is only searched:
    // "-opl3 -reverse" shows as OPL3 and keeps its second option until the dropdown is changed,
    // while null, empty or any text without "-opl3" shows as OPL2.
    opl_chip_type = snd_dmxoption != nullptr && strstr(snd_dmxoption, "-opl3") != nullptr ? 1 : 0;
    TS_DropDownList *chip = TS_NewDropDownList(&opl_chip_type, opl_chip_labels, 2);
    TS_SignalConnect(TS_WIDGET(chip), "changed", UpdateOplChipOption, nullptr);
    TS_Table *row = TS_NewHorizBox(TS_NewStrut(4, 0), TS_NewLabel("Chip type: "), chip, nullptr);
    return TS_WIDGET(TS_NewConditional(&snd_musicdevice, MUSIC_DEVICE_OPL, row));
}

TS_Widget *EffectsOptionBlock(const char *label, int *var) {
    return TS_WIDGET(TS_NewConditional(&snd_sfxdevice, SFX_DEVICE_DIGITAL,
                                       IndentedRow(TS_WIDGET(TS_NewCheckBox(label, var)))));
}

} // namespace

void UpdateOplChipOption(TS_Widget *, void *) {
    // The old string is released and replaced by another heap copy, even for OPL2, so that the
    // next change or reset can free it in the same way.
    free(snd_dmxoption);
    snd_dmxoption = M_DupString(opl_chip_type == 1 ? "-opl3" : "");
}

void OpenSoundDialog() {
    TS_Window *window = TS_NewWindow("Sound configuration");
    TS_SetWindowHelpURL(window, help_url);
    TS_SetColumnWidths(window, 40);
    TS_SetWindowPosition(window, TS_HORIZ_CENTER, TS_VERT_TOP, 40, 3);

    const bool tolvar = selected_mission == MISSION_TOLVAR;
    TS_Widget *native_midi = NativeMidiBlock();
    TS_Widget *gus = GusBlock();
    TS_Widget *opl = OplBlock();
    // Both option blocks are built in every family, as arguments are evaluated before TS_IncludeIf
    // is called; the opposite conditions then select the voice text for Tolvar and pitch shifting
    // for the others.
    TS_Widget *voice =
        TS_IncludeIf(tolvar, EffectsOptionBlock("Show text with voices", &show_talk));
    TS_Widget *pitch =
        TS_IncludeIf(!tolvar, EffectsOptionBlock("Pitch-shifted sounds", &snd_pitchshift));

    // Each option block comes right after the radio button of its device. Buttons given the same
    // variable form one choice, so the two "Disabled" entries are independent. The PC speaker is
    // offered for Vorn alone: with a stored value of 1 in another family, no effects button
    // matches. The closing nullptr ends the argument list.
    TS_AddWidgets(window, TS_NewSeparator("Sound effects"),
                  TS_NewRadioButton("Disabled", &snd_sfxdevice, SFX_DEVICE_NONE),
                  TS_IncludeIf(selected_mission == MISSION_VORN,
                               TS_NewRadioButton("PC speaker effects", &snd_sfxdevice,
                                                 SFX_DEVICE_PC_SPEAKER)),
                  TS_NewRadioButton("Digital sound effects", &snd_sfxdevice, SFX_DEVICE_DIGITAL),
                  pitch, voice, TS_NewSeparator("Music"),
                  TS_NewRadioButton("Disabled", &snd_musicdevice, MUSIC_DEVICE_NONE),
                  TS_NewRadioButton("OPL (Adlib/Soundblaster)", &snd_musicdevice, MUSIC_DEVICE_OPL),
                  opl, TS_NewRadioButton("GUS (emulated)", &snd_musicdevice, MUSIC_DEVICE_GUS), gus,
                  TS_NewRadioButton("Native MIDI", &snd_musicdevice, MUSIC_DEVICE_NATIVE_MIDI),
                  native_midi, nullptr);
}
