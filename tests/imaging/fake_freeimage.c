/* A stand-in for the FreeImage library with the 16 entry points the control binds. Type detection
 * recognises no file unless told a type, loading records the type asked for and fails, and saving
 * writes a few bytes and then reports failure, as a real save that breaks off half way would. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct {
    int width, height, bpp;
    unsigned char* bits;
    unsigned char info[40 + 1024];
} FakeBitmap;

static int g_lastLoadType = -100;
static int g_fileType = -1;

EXPORT int fake_last_load_type(void) { return g_lastLoadType; }
EXPORT void fake_reset(void) { g_lastLoadType = -100; g_fileType = -1; }
/* The type that detection reports from now on (-1: unknown). */
EXPORT void fake_set_file_type(int type) { g_fileType = type; }

static int pitchOf(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

EXPORT void* FreeImage_Allocate(int width, int height, int bpp, unsigned r, unsigned g, unsigned b)
{
    (void)r; (void)g; (void)b;
    FakeBitmap* fb = calloc(1, sizeof(FakeBitmap));
    if (!fb) return NULL;
    fb->width = width;
    fb->height = height;
    fb->bpp = bpp;
    fb->bits = calloc((size_t)pitchOf(width, bpp) * (size_t)height + 1, 1);
    memcpy(fb->info + 4, &width, 4);
    memcpy(fb->info + 8, &height, 4);
    return fb;
}
EXPORT int FreeImage_GetFileType(const char* filename, int size) { (void)filename; (void)size; return g_fileType; }
EXPORT unsigned FreeImage_GetHeight(void* dib) { return dib ? (unsigned)((FakeBitmap*)dib)->height : 0; }
EXPORT void* FreeImage_GetInfo(void* dib) { return dib ? ((FakeBitmap*)dib)->info : NULL; }
EXPORT void* FreeImage_Load(int type, const char* filename, int flags)
{
    (void)filename; (void)flags;
    g_lastLoadType = type;
    return NULL;
}
EXPORT void* FreeImage_GetInfoHeader(void* dib) { return dib ? ((FakeBitmap*)dib)->info : NULL; }
EXPORT unsigned char* FreeImage_GetBits(void* dib) { return dib ? ((FakeBitmap*)dib)->bits : NULL; }
EXPORT void FreeImage_Unload(void* dib)
{
    if (!dib) return;
    free(((FakeBitmap*)dib)->bits);
    free(dib);
}
static void* copyAs(void* dib, int bpp)
{
    FakeBitmap* fb = dib;
    return fb ? FreeImage_Allocate(fb->width, fb->height, bpp, 0, 0, 0) : NULL;
}
EXPORT void* FreeImage_ColorQuantize(void* dib, int q) { (void)q; return copyAs(dib, 8); }
EXPORT void* FreeImage_ConvertTo16Bits555(void* dib) { return copyAs(dib, 16); }
EXPORT void* FreeImage_ConvertTo24Bits(void* dib) { return copyAs(dib, 24); }
EXPORT void* FreeImage_ConvertTo32Bits(void* dib) { return copyAs(dib, 32); }
EXPORT unsigned FreeImage_GetBPP(void* dib) { return dib ? (unsigned)((FakeBitmap*)dib)->bpp : 0; }
EXPORT void* FreeImage_Dither(void* dib, int algorithm) { (void)algorithm; return copyAs(dib, 1); }
#ifndef FAKE_WITHOUT_THRESHOLD
EXPORT void* FreeImage_Threshold(void* dib, unsigned char t) { (void)t; return copyAs(dib, 1); }
#endif
EXPORT int FreeImage_Save(int type, void* dib, const char* filename, int flags)
{
    (void)type; (void)dib; (void)flags;
    FILE* f = fopen(filename, "wb");
    if (f) {
        fputs("partial", f);
        fclose(f);
    }
    return 0;
}
