// The scene tables and the numbers of their fields. These numbers are the
// scene file's layout (the file is the serialised tree), so each has one
// name here and is never renumbered; a field that no row maker fills is an
// empty slot. Upgrades recognise older files by their field counts, so a
// field must not be created before the code that owns it exists.
#pragma once

// The 16 root tables, in root order.
enum SceneTable {
  A_SCENE = 0,      // no rows: its children are the scene settings
  A_SHOT = 1,
  A_TRACKER = 2,
  A_OBJ = 3,        // cameras and moving objects
  A_MESH = 4,
  A_HELPER = 5,
  A_LIGHT = 6,
  A_BLIP = 7,       // parallel to A_SHOT: the per-frame blip lists of a shot
  A_SPLINE = 8,
  A_SPLINEVTX = 9,  // parallel to A_SPLINE
  A_PREPSET = 10,
  A_FLEX = 11,
  A_CURVE = 12,
  A_CURVEVTX = 13,  // parallel to A_CURVE
  A_PHASE = 14,
  A_NOTE = 15,
  kRootTableCount = 16,
};

// Table 0, the scene settings.
namespace ScnF {
enum : int {
  NextTrackerNumber = 0,
  OnlySelected = 1,
  SelectionKind = 2,     // a Thing kind, -1 none
  SelectionRow = 3,      // -1 none
  AxisMode = 4,          // 0 Z up, 1 Y up, 2 Y up left-handed
  ActiveObject = 6,      // saved copy of the run-time active object
  CameraViewType = 7,
  ExportFile = 8,
  ExportType = 9,
  SelectedSpline = 10,   // row of A_SPLINE, -1 none
  Constrain = 11,
  EditMesh = 12,         // -1 none
  WriterVersion = 13,    // version of the program that last wrote the file
  PerspNear = 14,        // 14-21 perspective sizes, 0 = not set
  PerspFar = 15,
  PerspTrackerSize = 16,
  PerspKeyMarkSize = 17,
  PerspCameraSize = 18,
  PerspObjectSize = 19,
  PerspLightSize = 20,
  PerspOrbit = 21,
  PerspMeshVertexSize = 22,  // 0 means 5.0
  SpinalLockWeight = 23,
  SpinalDragTime = 24,
  SpinalReleaseTime = 25,
  SpinalUpdateFlag = 26,
  HoldMode = 27,         // 27-33 hold-region settings
  HoldAllTrackers = 28,
  HoldAllTransitions = 29,
  HoldMinimumLength = 30,
  HoldFarOverlap = 31,
  HoldCombineFar = 32,
  HoldFraction = 33,
  KeySelections = 34,    // NodeTab of DT_KEYSEL
  Info = 35,
  CreationDate = 36,
  SaveDate = 37,
  KeptEmpty38 = 38,
  RotoChanges = 39,
  OldLayouts40 = 40,
  OldLayouts41 = 41,
  LayoutName = 42,
  FtuneAutomatic = 54,   // 54-59 fine-tune settings
  FtuneKeySpacing = 55,
  FtuneTrackerSize = 56,
  FtuneTrackerAspect = 57,
  FtuneUSearch = 58,
  FtuneVSearch = 59,
  PerspInterOcular = 60,
  PerspVergeDistance = 61,
  RunTextures = 62,
  MultiSelection = 63,
  TexAlphaAdjust = 65,
  PlayStartAtSave = 66,
  PlayEndAtSave = 67,
  ScriptAttributes = 68,
  OldRooms = 69,
  RoomAtSave = 70,
  UniqueId = 71,
  SaveStamp = 72,
  RootPhases = 73,
  CurrentPhase = 74,
  ViewState = 75,
  SolverOutput = 76,
  KeptEmpty77 = 77,
  PlanarTracker = 78,      // DT_LONG: unique id of the tracker whose in-plane mask is selected, 0 none
  PlanarEditValue = 79,    // the selected mask's first vertex
  NextNoteNumber = 80,
  AmbientColor = 81,
  GeoDirection = 82,     // 0 forward, 1 backward
  GeoEffortReg = 83,
  GeoSlope = 84,
  GeoEffortFine = 85,
  CleanupBadF = 86,      // 86-92 tracker clean-up settings
  CleanupHiErr = 87,
  CleanupNetErr = 88,
  CleanupShort = 89,
  CleanupFarish = 90,
  CleanupFixes = 91,
  CleanupShowing = 92,
  CleanupStored = 93,
  AutoClean = 94,
  AutoPlace = 95,
  MeshDeDupeMode = 96,
  OldViewSettings = 97,
  FrameAtSave = 98,
  CreatorId = 99,
  WriterId = 100,
  ShadowColor = 101,
  MaxIters = 102,
  StopOnIters = 103,
  StopOnHPix = 104,
  TroubleMode = 105,
  LastSavedFileName = 106,
  TextsAreUtf8 = 107,
  PerspSmallVertexSize = 108,  // 0 means 1.0
  KeepWorldSize = 109,
  JsonPresets = 110,
  ExportUnits = 111,
  VuvaRiTemplate = 112,
  VuvaRiWriteGarbage = 113,
  BatchOriginalSource = 114,
};
}  // namespace ScnF

// Table 1, a shot row.
namespace ShotF {
enum : int {
  Name = 0,
  ImageAspect = 1,
  Start = 2,
  Stop = 3,
  Rate = 4,
  QueueLength = 5,
  Interlace = 6,
  HiRezFactor = 7,
  HandHeld = 8,
  FrameInts = 9,
  Splines = 9,            // the same slot: DT_INT rows of A_SPLINE
  AlphaLevels = 10,
  Detector = 11,          // NodeTab of the blip and edge detector settings
  ProcessFormat = 12,
  RangeAdjust = 13,
  RawBackPlateWidth = 14,
  Squeeze = 15,
  BiasTime = 16,
  SyncCode = 17,
  Subsample = 18,
  Color = 19,
  Hue = 20,
  Levels = 21,
  RoiCenter = 22,
  Distort = 23,
  Scale = 24,
  Apply = 25,
  Channel = 26,
  Invert = 27,
  Blur = 28,
  PadLeft = 29,           // 29-32 left, top, right, bottom
  PadTop = 30,
  PadRight = 31,
  PadBottom = 32,
  FrameBytes = 33,
  PaddedAspect = 34,
  ReferenceAspect = 35,
  ArealMaps = 36,
  Points = 37,
  GreenScreenFirst = 38,  // 38-44
  BgEnable = 38,
  BgLuma = 39,
  BgChroma = 40,
  BgHue = 41,
  BgHueTolerance = 42,
  BgRadius = 43,
  BgCoverage = 44,
  GreenScreenLast = 44,
  StabilizeMode = 45,
  Frequency = 46,
  MaxScale = 47,
  AdjustMotion = 48,
  AdjustScale = 49,
  AdjustRotation = 50,
  StabFov = 51,
  OutHRes = 52,
  OutVRes = 53,
  OutAspect = 54,
  StabilizeActual = 56,
  StabilizeReference = 57,
  KeepAlpha = 64,
  Hipass = 65,
  Interpolation = 66,
  TrackerFilterType = 67,
  FrameCount = 68,
  StereoType = 69,        // 0 none, 1 left, 2 right
  Cubic = 70,
  LensPresetName = 71,
  RoiSize = 72,
  ArealMaps2 = 73,
  Table74 = 74,
  ColormapName = 75,
  Exposure = 76,
  StoreFormat = 77,
  RenderFile = 78,
  RenderSettings = 79,
  RenderCompression = 80,
  RenderReady = 81,
  Mirror = 82,
  Dominance = 83,
  StereoModeFirst = 84,   // 84-89
  StereoChanFirst = 90,   // 90-95
  StereoWeightFirst = 96, // 96-101
  StereoInts = 102,
  Attributes = 103,
  DoCorners = 104,
  UniqueId = 105,
  IsSurvey = 106,
  EnableRolling = 107,
  RollingShutter = 108,
  PreviewFile = 109,
  PreviewCompression = 110,
  PreviewSettings = 111,
  UvMapFileName = 112,
  LumaBlur = 113,
  ChromaBlur = 114,
  GeoChannel = 115,
  GeoAlphaPolarity = 116,
  Denoise = 117,
  VrMode = 118,           // 360 VR mode: 0 none, 1 present, 2 remove, 3 apply; bit 0 set: a 360VR shot
  Quartic = 119,
  PreLensType = 120,
  LensflowState = 121,
  Decimate = 122,
  AlphaName = 123,
  VertScale = 124,
  Eccentricity = 125,
  UndistortSequence = 126,
  RedistortSequence = 127,
  NnModel = 128,
  NnTileWidth = 129,
  NnTileHeight = 130,
  NnTilesPerBatch = 131,
  NnMinAmplitude = 132,
  NnMinContrast = 133,
  NnBlipDensity = 134,
  LiTracking = 135,
  MatchFrameNumbers = 136,
  ShutterAngle = 137,
  ShutterPhase = 138,
  SavedWidth = 139,
  SavedHeight = 140,
  ZazideFirst = 141,      // 141-155 colour curves
  KurveEnables = 141,
  KurveRange = 142,
  KurvePointsFirst = 143, // 143-147 control points of curve k
  KurveCornersFirst = 151, // 151-155 corner types of curve k
  PreLensParamFirst = 160,
  OriginalPresetId = 288,
  PriorSpline = 289,      // ruid of the spline selected when the shot was left
};
}  // namespace ShotF

// Elements of shot field 11, the detector settings.
namespace DetF {
enum : int {
  BigBlipSize = 0,
  SmallBlipSize = 1,
  BigBlipThreshold = 2,
  SmallBlipThreshold = 3,
  BigBlipScale = 4,
  SmallBlipScale = 5,
  BigBlipFine = 6,
  SmallBlipFine = 7,
  BigBlipDensity = 8,
  SmallBlipDensity = 9,
  EdgeSize = 10,
  EdgeThreshold = 11,
  EdgeContrast = 12,
  EdgeMinLength = 13,
  EdgeIntersect = 14,
  EdgeIntersectMargin = 15,
  EdgeCutoff = 16,
  EdgeUsable = 17,
  EdgeCurvature = 18,
  EdgeSharpness = 19,
  EdgeSaturated = 20,
};
}  // namespace DetF

// Table 2, a tracker row: the fields the scene objects read.
namespace TrkF {
enum : int {
  Name = 0,
  Enable = 1,      // DT_ENABLE words
  HandKeys = 2,    // TrackerKey, sorted by frame
  Track = 3,       // TrackerHist, index = frame
  Kind = 4,        // 0 pattern, 1 black, 2 white, 3 symmetric, 4 planar, 5 neural
  SizeWH = 5,      // 2-D channel: pattern half-width, half-height
  Search = 7,      // 2-D channel: search half-size
  Direction = 9,   // 0 forward, 1 backward
  Gain = 10,
  Brightness = 11,
  Selected = 12,
  Owner = 13,      // row of A_OBJ
  IsDone = 14,     // 1: done, refuses changes
  AutoKey = 15,
  UniqueId = 16,
  LockPos = 17,    // Vector
  IsSeed = 18,
  AxisLocks = 19,  // low 3 bits: x, y, z locked; bit 3 zero locks; bit 4 pegged
  SolvedPos = 20,  // Vector
  SolveState = 21, // 0 unsolved, 1 solved, 2 per-frame positions in PerFramePos
  FarRequest = 22,
  Error = 23,
  Opposite = 24,   // the linked (target) tracker's row, -1 none
  Dist = 25,       // distance to keep from the target
  BlipSource = 26, // negative: not from a blip; bit 31 the blip-link flag
  BlipFrame = 27,
  Smooth = 28,
  Weight = 29,     // solver weight channel (GenKey)
  IsExported = 30,
  PerFramePos = 31,  // 16-byte records, the last three floats x, y, z
  Color = 32,
  Show = 33,
  Polarity = 34,
  IsFar = 35,
  ZeroWeighted = 36,
  Offset = 37,       // 2-D channel
  OffsetActive = 38, // DT_ENABLE words
  AltColor = 39,
  ExtraAttributes = 40,
  PlanarFirst = 41,  // 41-72: the planar tracker's fields (every row has them)
  PlanarMotion = 41,       // motion bits: 1 3-D, 2 scale, 4 rotation, 8 aspect,
                           // 0x10 zoom, 0x20 known FOV, 0x40 known aspect
  Channel = 42,            // image channel tracked (all kinds)
  PlanarCenter = 43,       // Point (s, t): the nominal centre the 2-D track follows
  PlanarCornerKeys = 44,   // 44-47 GenKey lists, corners TL, TR, BL, BR
  PlanarSearchKeys = 48,   // 48-51 GenKey lists, the search quad's corners
  PlanarCorners = 52,      // 52-55 Vector lists by frame: (u, v, w)
  PlanarMaskVerts = 56,    // Point list, plane coordinates
  PlanarMaskFlags = 57,    // char list beside 56: 1 sharp, 2 first of a mask, 4 minus
  PlanarLayer = 58,        // DT_LONG stacking order, higher in front
  PlanarRotTolerance = 59,     // radians per frame
  PlanarScaleTolerance = 60,   // fraction per frame
  PlanarAspectTolerance = 61,  // fraction per frame
  PlanarGridX = 62,
  PlanarGridY = 63,
  PlanarDetail = 64,
  PlanarLighting = 65,     // 0 none, 1 uniform
  PlanarMainFrame = 66,
  PlanarAlpha = 67,        // 0 ignore, 1 include, 2 exclude
  PlanarAutoMask = 68,     // 0 off, 1 on, 2 on with RGB comparison
  PlanarAutoThreshold = 69,
  PlanarAutoCoverage = 70,
  PlanarAutoSpread = 71,
  Planar3DHeight = 72,     // > 0 height, < 0 minus the width, 0 unknown
  PlanarLast = 72,
  Cliffhanger = 73,
  CrossHair0 = 74,   // 2-D channels, 75 the second arm
  CrossHair1 = 75,
  IllumR = 76,       // 1-D channels 76-78
  IllumG = 77,
  IllumB = 78,
  HandAnimated = 79, // DT_ENABLE words
  NnModel = 80,
  NnMinAmplitude = 81,
  NnMinContrast = 82,
  NnSearchFraction = 83,
  NnSpotReduction = 84,
};
}  // namespace TrkF

// Table 3, a camera or moving object.
namespace ObjF {
enum : int {
  Name = 0,
  Host = 1,               // a camera holds its own row
  Shot = 2,
  Show = 3,
  Color = 4,
  WorldSize = 5,
  SolvedPath = 6,         // HexKey per frame
  SeedPath = 7,
  Trackers = 8,
  SolvedFov = 9,          // FOVKey per frame
  SeedFov = 10,
  LensMode = 11,
  Distortion = 12,
  CalcBits = 13,
  CheckPoints = 14,       // two Points per check line
  SolverMode = 15,        // 10 = GeoHTrack
  SlowSure = 16,
  TransitionFrames = 17,
  RmsErr = 18,
  SolveDirection = 19,
  SolveBeginAuto = 20,
  SolveEndAuto = 21,
  SolveBegin = 22,
  SolveEnd = 23,
  SolveFilter = 24,
  AutoTrackLimits = 27,   // NodeTab, elements below
  CoarseCoefs = 28,
  RotoAlpha = 30,
  FinalizeFilter = 31,
  FinalizeGap = 32,
  FinalizeWindow = 33,
  FinalizeStrength = 34,
  AutoTrackConfig = 35,
  Weight = 36,
  CheckFrame = 38,
  CheckWords = 39,
  CheckLength = 40,
  SoftLocks = 41,         // one lock word per frame
  SoftWeightFirst = 42,   // 42-48 weights 0-6
  NoFarConvert = 49,
  IdentiFovWeight = 50,
  StereoPartner = 51,
  DistanceWeight = 52,    // weight 7
  DistanceConstraint = 53,
  FilterMode = 54,
  FilterFrequency = 55,
  FilterStrength = 56,
  Attributes = 57,
  UniqueId = 58,
  PscnMode = 59,
  PscnHGrid = 60,
  PscnVGrid = 61,
  PscnSDist = 62,
  PscnTarget = 63,
  GeoHFirst = 64,         // 64-114 and 137: the GeoH fields (geoh/access/geohfields.cpp has their defaults)
  GeoHLock = 64,          // int: non-zero done and locked
  GeoHParent = 65,        // int64: the GeoH parent's unique id, 0 none
  GeoHAffectParent = 66,  // on/off track
  GeoHPivot = 67,         // Transform: the pivot in the parent's link frame
  GeoHMinFirst = 68,      // 68-73: double minimum of channels 0-5
  GeoHMaxFirst = 74,      // 74-79: double maximum of channels 0-5
  GeoHLockValueFirst = 80,  // 80-86: GenKey lists, lock values of channels 0-6
  GeoHLockedFirst = 87,   // 87-93: on/off tracks; channels 0-5 store "free", 6 "locked"
  GeoVertexWeightFile = 94,
  GeoVertexWeightStamp = 95,  // the file's time, as written by the GeoH tools
  GeoVertexWeightChannel = 96,
  GeoHMeshId = 97,        // int64: the bound mesh's unique id, 0 none
  GeoHMeshVertexCount = 98,
  GeoHMeshFaceCount = 99,
  GeoHWeights = 100,      // float list, empty or parallel to 101
  GeoHVertices = 101,     // int list, ascending vertex numbers of the bound mesh
  GeoHFaces = 102,        // int list, ascending faces wholly within 101
  GeoHFrameError = 103,   // float list per frame, -1 none
  GeoHKeyFrames = 104,    // int list, ascending
  GeoHMeshes = 105,
  GeoHChildren = 106,
  GeoHIsFine = 107,
  GeoHKeyEvery = 108,
  GeoHUnbound = 109,
  GeoHOverscan = 110,     // double
  GeoHCareful = 111,
  GeoHCareFilter = 112,   // double
  GeoHSpinny = 113,
  GeoHFancyBones = 114,   // deformation mode of the rig whose root this is
  GeoHLast = 114,
  IsExported = 115,
  IsIndependent = 116,
  Cubic = 117,
  Quartic = 118,
  LensCenter = 119,
  Eccentricity = 120,
  ZoomSquashFov = 121,
  ZoomSquashSlope = 122,
  SolvedRolling = 123,
  SolveWorkflow = 124,
  StartingNormalThres = 125,
  StartingTripodThres = 126,
  Starting360VrThres = 127,
  MaxIFrm = 128,
  MaxIPnt = 129,
  PntJiggle = 130,
  FpathJiggle = 131,
  RpathJiggle = 132,
  PntpathJiggle = 133,
  RefineJiggle = 134,
  GlitchMode = 135,
  TripodJiggle = 136,
  GeoHExtra = 137,       // int list: vertices GeoH tracking leaves out
  GeoHDontTrack = 137,
  AdvLensType = 138,
  AdvLensModes = 139,     // DT_CHAR per parameter
  AdvLensParamFirst = 140,
  AnamorphicDistance = 268,
  AnamorphicDistanceMode = 269,
  Focus = 270,
};
}  // namespace ObjF

// Elements of object field 27, the auto-tracking limits.
namespace AutoTrkF {
enum : int { MinTrackLength = 0, MaxTrackerCount = 1, MinTrackersPerFrame = 2 };
}

// Table 4, a mesh row: the fields the scene objects read.
namespace MeshF {
enum : int {
  Name = 0,
  Parent = 1,      // row of A_OBJ, -1 none
  Show = 2,
  Scale = 3,       // Vector, per axis, applied before the transform
  BackFace = 4,
  InvertNormals = 5,
  Color = 6,       // 0x00BBGGRR
  Xform = 7,       // Transform, local to the parent
  Vertices = 8,    // DT_LIS of DT_VECTOR
  Faces = 9,       // DT_LIS of DT_FACE
  BoxLow = 10,     // Vector, bounding box of the stored (unscaled) vertices
  BoxHigh = 11,
  Kind = 12,       // text
  Normals = 13,    // DT_LIS of DT_VECTOR, empty or one per vertex
  TexCoords = 14,  // DT_LIS of DT_POINT, empty or one per vertex
  TexLow = 15,     // Point, bounds of the texture coordinates
  TexHigh = 16,
  SelVertices = 17,   // DT_LIS of DT_INT, strictly ascending
  VertexFlags = 18,   // DT_LIS of DT_INT, 1 selected; may be shorter than the vertices
  SelFaces = 19,      // DT_LIS of DT_INT, strictly ascending
  FaceFlags = 20,     // DT_LIS of DT_INT
  TexObject = 21,     // row of A_OBJ, -1 none
  TexFrame = 22,      // -1 none
  Shadow = 23,
  ImportFile = 24,
  ImportTime = 25,
  Opacity = 26,       // double, 1 opaque
  TextureFile = 27,
  TexFlip = 28,
  TextureMode = 29,  // non-zero: the texture is written by the program
  TexWantAlpha = 30,
  TexIgnoreGarbage = 31,
  TexBlockingMode = 32,
  TexXRes = 33,
  TexYRes = 34,
  TexEnable = 35,     // DT_LIS of DT_ENABLE
  TexImage = 36,      // DT_TEXTURE
  TexFormat = 37,
  TexCompression = 38,
  TexFilter = 39,
  TexShot = 40,       // row of A_SHOT, -1 none
  TexBackground = 41,  // never written: the slot stays empty
  TexAlphaAdjust = 42,  // Vector
  TexAlpha = 43,      // DT_TEXALPHA
  TrackerLinks = 44,  // DT_VTXTRKLINK
  StrokeHeaders = 45,  // DT_STROKEHDR
  StrokePoints = 46,   // DT_POINT
  TiltLimit = 47,
  PrimType = 48,   // -1 not a primitive
  Divisions = 49,  // Vector: segment counts
  IsFar = 50,      // follows only the parent's translation
  TripleLinks = 51,   // DT_TRIPLELINK
  Attributes = 52,    // NodeTab
  UniqueId = 53,
  VertexColors = 54,  // DT_LIS of DT_INT
  ShowVertices = 55,
  PinShot = 56,       // DT_LONG, 0 none
  PinFrame = 57,
  PinFlags = 58,
  PinVertices = 59,   // DT_LIS of DT_VECTOR
  PinImage = 60,      // DT_LIS of DT_POINT
  Lock = 61,
  DedupeFile = 62,    // where the geometry lives when kept outside
  DedupeState = 63,   // 0 in the scene, 1 kept outside
  SourceVertices = 64,  // 64-66 DT_LIS of DT_INT, per vertex
  SourceNormals = 65,
  SourceTexCoords = 66,
  TexIsLit = 67,
  IsExported = 68,
  IllumRed = 69,      // 69-71 DT_LIS of DT_GENKEY
  IllumGreen = 70,
  IllumBlue = 71,
  IllumShot = 72,     // DT_LONG, unique id of the shot, 0 none
  ShadowLevel = 73,
  VertexCache = 74,
  VertexCacheAxis = 75,
  TexCompact = 76,    // DT_TEXTURE
  VertexCacheOffset = 77,
  FieldCount = 78,
  // Older names of the same slots.
  Object2 = TexObject,
  Object2Companion = TexFrame,
  ShotRefFlag = TextureMode,
  ShotRef = TexShot,
};
}

// Table 5, a helper point.
namespace HelpF {
enum : int { Name = 0, Pos = 1, UniqueId = 2, Attributes = 3, Color = 4, Show = 5, Lock = 6, IsExported = 7 };
}

// Table 6, a light: the fields the selection items read.
namespace LightF {
enum : int {
  Name = 0,
  Kind = 1,       // 1 directional, otherwise positional
  AtInfinity = 1,
  FixedPos = 2,
  Trackers = 3,   // DT_INT tracker rows
  Trackers2 = 4,  // DT_INT tracker rows
  TimeMode = 6,
  Attributes = 7,  // NodeTab: script-defined attributes by name
  Color = 9,
  Show = 10,
  IsExported = 11,
  CastShadow = 16,
};
}  // namespace LightF

// Table 8, a roto spline: the file the scene files check and redact.
namespace SplF {
enum : int { AlphaFile = 14 };
}
// Table 8, a roto spline: the fields the scene objects read.
namespace SplF {
enum : int { Object = 1, Shot = 2, Name = 3, Show = 4, Enables = 5, UniqueId = 7, Color = 9 };
// The spline's lock, inverted and ignored flags.
enum : int { Lock = 8, Inverted = 11, Ignored = 12 };
// Script-defined attributes by name; alpha bounds kept for scripts.
enum : int { Extras = 6, MinAlpha = 15, MaxAlpha = 16 };
// The spline's kind (1 and 2 take their shape from an image, field 14; the
// layer type), its layer information text (machine-learning mask layers name
// theirs), one int per control point and the selected control points.
enum : int { PointFlags = 0, SelectedPoints = 10, Kind = 13, LayerType = 13, LayerInfo = 17 };
}

// Table 10, a preprocessor set.
namespace PrepF {
enum : int { Shot = 0, Name = 1, Active = 2 };
}
// Table 11, a flex curve.
namespace FlexF {
// What the views draw: shown, solved points (empty: unsolved), the end
// handles' positions and in-force flags, the flex's own colour.
enum : int {
  Name = 0,
  Shown = 1,
  Object = 2,        // host: row of a moving object in A_OBJ, -1 the world
  SeedPoints = 3,    // DT_LIS of DT_VECTOR in host coordinates
  SolvedPoints = 4,  // DT_LIS of DT_VECTOR in host coordinates
  Stiffness = 5,     // double, higher stiffer
  Stretchiness = 6,  // double, higher less stretchy
  Endishness = 7,    // double, strength of the end-point control
  StartHandle = 8,
  StartMode = 9,     // 0 the start point exactly, 1 even with it
  EndHandle = 10,
  EndMode = 11,
  PointCount = 12,   // points on the solved flex
  Error = 13,        // RMS error of the last solution in hpix, 0 unsolved
  ShowStart = 14,    // 1: the start point is in force
  ShowEnd = 15,
  UniqueId = 16,     // DT_LONG
  Color = 17,
  Exported = 18,
  Lock = 19,         // 1: seed-point edits are refused
};
}
// Table 15, a viewport note.
namespace NoteF {
enum : int {
  UniqueId = 0,
  Number = 1,
  Text = 2,
  Location = 3,     // DT_POINT, -1 to 1 across the image (or the view)
  Show = 4,
  Shot = 5,         // the shot's unique id (DT_LONG); one matching none: all shots
  FirstFrame = 6,
  LastFrame = 7,
  Color = 8,        // 0x00BBGGRR; 0x818283 stands for the default colour
  Attachments = 52,
  Attributes = 52,  // the same NodeTab: script-defined attributes by name
  Stationary = 53,  // 1: the location is on the view, not the image
};
}
// Table 12, a 2-D curve. Fields 9-15 stay empty slots.
namespace CurveF {
enum : int {
  Flex = 0,          // parent flex: row of A_FLEX, -1 none
  Object = 1,        // the camera (row of A_OBJ) on whose images the curve lies
  Name = 2,
  Visible = 3,
  Enables = 4,       // DT_LIS of DT_ENABLE change words sorted by frame
  FilterSize = 5,    // curve tracking "Filter Size", double, pixels
  SearchWidth = 6,   // curve tracking "Search Width", int, pixels
  AdjSharpness = 7,  // curve tracking "Adjacency Sharpness", double 0..1
  AdjRejection = 8,  // curve tracking "Adjacency Rejection", double 0..1
  UniqueId = 16,
};
}  // namespace CurveF

// Table 13 has no field numbers: row r belongs to curve r, and its child i
// is the DT_LIS of DT_ROTOKEY of control point i, indexed by frame.

// Table 14, a phase row. A new row has exactly 256 fields (the last
// advanced-lens channel); parameter i of the phase's kind sits at
// ParamBase + i. In the per-shot, per-object and per-tracker groups element
// s, o or t belongs to that row of its own table, and the group's key field
// holds whose values the element carries. Fields 13-23, 25-31, 35-41, 54-63,
// 79-95 and 108-127 stay empty slots, 48-53 until stereo weights are stored.
namespace PhzF {
enum : int {
  Name = 0,
  Kind = 1,             // 1..52
  UniqueId = 2,         // DT_LONG
  HasBeenRun = 3,
  Inputs = 4,           // NodeTab of DT_LONG feeding-phase ids, 0 unconnected
  Position = 5,         // DT_POINT, box in the phase-graph view
  Size = 6,             // DT_POINT
  Color = 7,
  Note = 8,
  Target = 9,           // DT_LONG object unique id, 0 none
  TrackerList = 10,     // list of DT_LONG tracker ids, ascending
  Spare11 = 11,         // list of DT_LONG, made and never read here
  Spare12 = 12,         // NodeTab, made and never read here
  Attributes = 12,      // the same NodeTab: script-defined attributes by name
  Selection = 24,       // list of DT_LONG tracker ids, made on first use
  ShotKey = 32,         // per shot: the shot's unique id
  ShotRate = 33,
  ShotBiasTime = 34,
  ShotStereo0 = 42,     // 42-47 distance, direction, elevation, vergence, tilt, roll
  ShotStereoWeight0 = 48,  // 48-53, made on first use
  ObjKey = 64,          // per object: the object's unique id
  ObjSolveBegin = 65,
  ObjSolveEnd = 66,
  ObjRmsError = 67,
  ObjPath = 68,         // HexKey per frame
  ObjFov = 69,          // FOVKey per frame
  ObjQuadratic = 70,
  ObjCubic = 71,
  ObjQuartic = 72,
  ObjLensCenter = 73,
  ObjEccentricity = 74,
  ObjZoomSquashFov = 75,
  ObjZoomSquashSlope = 76,
  ObjSolvedRolling = 77,
  ObjAnaDist = 78,
  TrkKey = 96,          // per tracker: the tracker's unique id
  TrkAxisLocks = 97,
  TrkLockPos = 98,
  TrkOpposite = 99,
  TrkSolvedPos = 100,
  TrkSolvedState = 101,
  TrkError = 102,
  TrkWantFar = 103,
  TrkGotFar = 104,
  TrkFramePos = 105,
  TrkWeightFactor = 106,
  TrkZwt = 107,
  ObjAdvParm0 = 128,    // 128-255 advanced-lens parameter channel i
  ObjAdvParmLast = 255,
  ParamBase = 256,
  DuzeRuzurOutput = 256,  // parameter 0 of a DuzeRuzur phase (kind 51)
};
}  // namespace PhzF

// Unique id fields of the tables that carry one.
namespace UidF {
enum : int {
  Shot = ShotF::UniqueId,
  Tracker = TrkF::UniqueId,
  Obj = ObjF::UniqueId,
  Mesh = MeshF::UniqueId,
  Helper = HelpF::UniqueId,
  Light = 8,
  Spline = SplF::UniqueId,
  PrepSet = 3,
  Flex = FlexF::UniqueId,
  Curve = CurveF::UniqueId,
  Phase = PhzF::UniqueId,
  Note = 0,
};
}
