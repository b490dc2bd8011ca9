// SPDX-License-Identifier: GPL-2.0-or-later
// The sound settings: devices for effects and music and the options that belong to them.
#pragma once

#include "textscreen/widget.h"

extern int snd_sfxdevice;
extern int snd_musicdevice;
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

// Binds the sound entries of both files and sets the selected family's defaults (pitch shifting,
// volumes, empty paths). Run last by BindGameVariables, before the files are read.
void BindSoundVariables();

// The main menu's "Configure Sound": the window "Sound configuration".
void OpenSoundDialog();

// "changed" handler of the chip-type dropdown: snd_dmxoption becomes "-opl3" for OPL3, empty for
// OPL2; whatever else it held is dropped.
void UpdateOplChipOption(TS_Widget *dropdown, void *user_data);

// Puts every sound variable back to its program-start default. For a fresh start (tests).
void ResetSoundVariables();
