#pragma once
// libUpdate.so: the program's self-upgrade, loaded at run time (QLibrary
// "Update") and called through these C entry points.
//
// NewTestFtpUpdate() downloads the new version named by the update manifest
// at the configuration item "UpdateUrl" (./res/ConfigItem.xml; http, https or
// ftp) and leaves it in the working directory as "Imagewright.zip" only when
// it is verified. The manifest is a small JSON object:
//
//     {
//       "version":   "2.0.11",                  // dotted decimal, newer than this one
//       "archive":   "Imagewright-2.0.11.zip",  // URL, relative to the manifest's
//       "size":      48213377,                  // bytes
//       "sha256":    "9f86d081884c7d65...",       // 64 hex digits
//       "signature": "base64..."                // Ed25519, see below
//     }
//
// The signature is made by the maker's release key over the statement
//
//     "imagewright-update-v2\n" + version + "\n" + size (decimal) + "\n" + sha256 (lower-case hex) + "\n"
//
// and checked with the public key in ./res/update_public.pem before anything
// is downloaded; a version not newer than the running one is refused then
// too, so an older signed release cannot be offered again; the archive is then streamed into a temporary file beside
// ./Imagewright.zip while its SHA-256 is taken, and renamed into place only
// when its size and digest are the ones signed. Whatever fails, no
// Imagewright.zip is left behind (an older one is removed first), the
// partial download is deleted and the reason is logged and kept for
// update_last_error(). scripts/sign-update makes a manifest for an archive.
//
// Limits: the manifest at most 64 KiB, the archive at most 2 GiB and never
// more bytes than its manifest says; 20 s to connect, and a transfer that
// moves nothing for 60 s is given up.

#ifdef __cplusplus
extern "C" {
#endif

#define UPDATE_EXPORT __attribute__((visibility("default")))

enum {
    UPDATE_E_CONFIG = -1,    /* no "UpdateUrl" item, an unusable URL, no readable public key */
    UPDATE_E_DOWNLOAD = -2,  /* manifest or archive not fetched: unreachable, refused, time-out, cut short */
    UPDATE_E_MANIFEST = -3,  /* the manifest is not one this library reads */
    UPDATE_E_VERIFY = -4,    /* a bad signature, or an archive whose size or digest is not the signed one */
    UPDATE_E_IO = -5,        /* the archive could not be written */
    UPDATE_E_CANCELLED = -6, /* the progress callback asked to stop */
    UPDATE_E_NOT_NEWER = -7  /* the signed version is not newer than the running one */
};

/* Downloads and verifies the new version into ./Imagewright.zip; 0 on
 * success, UPDATE_E_* on failure. Blocks until the download has ended; the
 * progress callback, when set, is called on the calling thread. */
UPDATE_EXPORT int NewTestFtpUpdate(void);

/* Called about once a second and whenever bytes arrive, with the archive's
 * bytes received so far and its size from the manifest (0 while the
 * manifest is fetched). A non-zero result stops the download. */
typedef int (*update_progress_fn)(void *context, long long received, long long total);
UPDATE_EXPORT void update_set_progress(update_progress_fn callback, void *context);

/* Why the last call of this thread failed; empty after a success. */
UPDATE_EXPORT const char *update_last_error(void);

typedef int (*NewTestFtpUpdate_fn)(void);
typedef void (*update_set_progress_fn)(update_progress_fn, void *);
typedef const char *(*update_last_error_fn)(void);

#ifdef __cplusplus
}
#endif
