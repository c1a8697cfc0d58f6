-- The key each system apk is signed with, by apk name (the file name without
-- ".apk"). The build turns this file into two SQLite databases with the table
--   keymap(apk_name, key_type)
-- KeyMap.db for systems before Android 4.3 (rows of era 'all' and 'pre43') and
-- KeyMap_4.3.db for 4.3 and later (rows of era 'all' and 'since43').
-- key_type names a pair in security/ and security/default/:
-- testkey, platform, media or shared.

CREATE TABLE keymap(
    apk_name TEXT PRIMARY KEY NOT NULL,
    key_type TEXT NOT NULL
);

CREATE TEMP TABLE keymap_source(
    apk_name TEXT NOT NULL,
    key_type TEXT NOT NULL,
    era TEXT NOT NULL CHECK (era IN ('all', 'pre43', 'since43'))
);

INSERT INTO keymap_source(apk_name, key_type, era) VALUES
    -- the system's own identity
    ('framework-res',             'platform', 'all'),
    ('SettingsProvider',          'platform', 'all'),
    ('Settings',                  'platform', 'all'),
    ('SystemUI',                  'platform', 'all'),
    ('Phone',                     'platform', 'all'),
    ('TelephonyProvider',         'platform', 'all'),
    ('Bluetooth',                 'platform', 'all'),
    ('PackageInstaller',          'platform', 'all'),
    ('CertInstaller',             'platform', 'all'),
    ('KeyChain',                  'platform', 'all'),
    ('VpnDialogs',                'platform', 'all'),
    ('DefaultContainerService',   'platform', 'all'),
    ('SharedStorageBackup',       'platform', 'all'),
    ('BackupRestoreConfirmation', 'platform', 'all'),
    ('Provision',                 'platform', 'all'),
    ('InputDevices',              'platform', 'all'),
    ('FusedLocation',             'platform', 'all'),
    ('Shell',                     'platform', 'all'),
    ('Stk',                       'platform', 'all'),
    ('Mms',                       'platform', 'all'),
    ('Nfc',                       'platform', 'all'),
    ('Tag',                       'platform', 'all'),
    -- media and downloads
    ('Browser',                   'media',    'all'),
    ('MediaProvider',             'media',    'all'),
    ('DownloadProvider',          'media',    'all'),
    ('DownloadProviderUi',        'media',    'all'),
    ('DrmProvider',               'media',    'all'),
    ('Gallery2',                  'media',    'all'),
    -- contacts, launchers and input methods share one user id
    ('Launcher2',                 'shared',   'all'),
    ('Contacts',                  'shared',   'all'),
    ('ContactsProvider',          'shared',   'all'),
    ('UserDictionaryProvider',    'shared',   'all'),
    ('LatinIME',                  'shared',   'all'),
    ('PinyinIME',                 'shared',   'all'),
    ('QuickSearchBox',            'shared',   'all'),
    -- ordinary apps
    ('Calculator',                'testkey',  'all'),
    ('Calendar',                  'testkey',  'all'),
    ('CalendarProvider',          'testkey',  'all'),
    ('DeskClock',                 'testkey',  'all'),
    ('Email',                     'testkey',  'all'),
    ('Exchange2',                 'testkey',  'all'),
    ('Music',                     'testkey',  'all'),
    ('MusicFX',                   'testkey',  'all'),
    ('SoundRecorder',             'testkey',  'all'),
    ('LiveWallpapersPicker',      'testkey',  'all'),
    -- apps of systems before 4.3
    ('ApplicationsProvider',      'shared',   'pre43'),
    ('Gallery',                   'media',    'pre43'),
    ('Gallery3D',                 'media',    'pre43'),
    ('Camera',                    'media',    'pre43'),
    ('VoiceDialer',               'platform', 'pre43'),
    -- apps of 4.3 and later
    ('Launcher3',                 'shared',   'since43'),
    ('Browser2',                  'media',    'since43'),
    ('OneTimeInitializer',        'shared',   'since43'),
    ('Dialer',                    'shared',   'since43'),
    ('DocumentsUI',               'platform', 'since43'),
    ('ExternalStorageProvider',   'platform', 'since43'),
    ('PrintSpooler',              'platform', 'since43'),
    ('Keyguard',                  'platform', 'since43'),
    ('ProxyHandler',              'platform', 'since43'),
    ('WallpaperCropper',          'platform', 'since43'),
    ('TeleService',               'platform', 'since43'),
    ('Telecom',                   'platform', 'since43'),
    ('ManagedProvisioning',       'platform', 'since43'),
    ('Camera2',                   'testkey',  'since43'),
    ('BasicDreams',               'testkey',  'since43'),
    ('PhotoTable',                'testkey',  'since43');
