// SPDX-License-Identifier: GPL-2.0-or-later
// The sound settings: devices for effects and music and the options that belong to them.
#pragma once

#include "textscreen/widget.h"

// The devices as the files store them in snd_sfxdevice and snd_musicdevice. The variables stay
// ints: a file may hold a value the dialog does not offer, and it is written back as it was.
enum SfxDevice : int {
    SFX_DEVICE_NONE = 0,
    SFX_DEVICE_PC_SPEAKER = 1,
    SFX_DEVICE_DIGITAL = 3,
};

enum MusicDevice : int {
    MUSIC_DEVICE_NONE = 0,
    MUSIC_DEVICE_OPL = 3,
    MUSIC_DEVICE_GUS = 5,
    MUSIC_DEVICE_NATIVE_MIDI = 8,
};

extern int snd_sfxdevice;   // an SfxDevice
extern int snd_musicdevice; // a MusicDevice
extern int snd_channels;
extern int snd_samplerate;
extern int sfx_volume;
extern int music_volume;
extern int use_libsamplerate;
extern float libsamplerate_scale;
extern int gus_ram_kb;
extern char *gus_patch_path;
extern char *music_pack_path;
extern char *timidity_cfg_path;
extern int snd_sbport, snd_sbirq, snd_sbdma, snd_mport;
extern int snd_maxslicetime_ms;
extern char *snd_musiccmd;
extern char *snd_dmxoption;
extern int snd_cachesize;
extern int opl_io_port;
extern int snd_pitchshift;
extern int voice_volume; // Tolvar
extern int show_talk;    // Tolvar

// Gives the sound entries their defaults (the selected family's for pitch shifting and the
// volumes) and binds them in both files. Run last by BindGameVariables, before the files are
// read.
void BindSoundVariables();

// The main menu's "Configure Sound": the window "Sound configuration".
void OpenSoundDialog();

// "changed" handler of the chip-type dropdown: snd_dmxoption becomes "-opl3" for OPL3, empty for
// OPL2; whatever else it held is dropped.
void UpdateOplChipOption(TS_Widget *dropdown, void *user_data);

// Puts every sound variable back to its default for the selected family; BindSoundVariables
// starts with it.
void ResetSoundVariables();
