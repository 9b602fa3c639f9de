// Resource ids of the program.
#pragma once

#define IDD_ABOUTBOX 100
#define IDR_MAINFRAME 128
#define IDR_FLASHTYPE 129
#define IDC_LINKHAND 132
#define IDC_LINK 1010
#define IDC_PLAYER 1

#define ID_PLAY_TOGGLE 0x8003
#define ID_KEYS_LOCK 0x8004
