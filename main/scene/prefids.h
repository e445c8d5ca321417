// The preferences a new scene and its rows are made from (ids are a file
// format, as every preference id).
#pragma once

namespace PrefId {
enum : int {
  Axes = 4,
  UpgradeCodePage = 459,  // Windows code page of old texts; 65001 = UTF-8
  DefaultPlateWidth = 5,
  Units = 6,
  Save16 = 12,
  Expose = 13,
  Constrain = 17,
  MaxIFrm = 28,
  PrefetchEna = 32,
  Read1f = 70,
  NearClip = 34,        // 34-42 perspective sizes, in field order
  BigVertexSize = 42,
  ShadowEna = 45,
  SpinalLockWeight = 48,  // 48-51
  FtAuto = 54,          // 54-59 fine-tune settings
  FtKSpace = 55,
  FtSize = 56,
  MatchFno = 61,
  OglCam = 62,
  Ogl3d = 63,
  FloatPanel = 66,
  WideTrkVu = 53,       // wider tracker-panel view
  SecondPan = 98,       // secondary panels
  PerInterocular = 68,
  PerVergence = 69,
  ShowSolid = 72,
  Autogen = 73,
  Autosmooth = 74,
  GroupColor = 75,
  ShowTrails = 76,
  TaffyFlags = 77,
  AutoPlace = 81,
  StayAlive = 78,
  SrchSolved = 82,
  Corners = 84,
  DefaultTrackerType = 422,  // tracker kind of corner and neural-network trails
  EnableRolling = 114,
  MaxCache = 116,
  RollingShutter = 115,
  RdrThread = 191,
  SwRender = 199,
  PsMode = 209,         // 209-212 projection screen
  PsHGrid = 210,
  PsVGrid = 211,
  PsSDist = 212,
  ShutterAngle = 236,
  ShutterPhase = 237,
  WorldSize = 255,
  GeoDensity = 273,
  GeoSlope = 274,
  GeoFineDensity = 275,
  TcUiThres = 277,      // 277-283 tracker clean-up
  AutoClean = 284,
  GeoMargin = 290,      // GeoH margin at the image edges, of the vertical resolution
  GeoHPref291 = 291,
  GeoHPref292 = 292,
  ReplaceMeshFactor = 320,  // dmaxFactor: the replace-mesh threshold per bounding-box side
  DefaultWam = 298,
  CityModels = 207,     // double-precision mesh display
  TbarBkgInit = 315,
  DefKeyTypePos = 324,
  DefKeyTypeRot = 325,
  ShowPath = 338,
  BeepOnLockout = 339,
  PlnPosStep = 226,     // 226-231 the planar search grid's steps and minimum step counts
  PlnRotStep = 227,
  PlnSclStep = 228,
  PlnPosAllow = 229,
  PlnRotAllow = 230,
  PlnSclAllow = 231,
  PlnMaxLines = 232,    // most grid lines drawn across a planar tracker
  PlnMinLineSpace = 233,  // smallest grid spacing, pixels
  MaxIPnt = 343,
  KeyAllPoints = 345,
  StartingNormalThres = 355,
  StartingTripodThres = 356,
  Starting360VrThres = 357,
  HitLineTol = 363,     // "Line hit tolerance", pixels
  FollowSel = 364,
  ShowSeedKeys = 365,
  PntJiggle = 366,      // 366-371
  FpathJiggle = 367,
  RpathJiggle = 368,
  PntpathJiggle = 369,
  RefineJiggle = 370,
  GlitchMode = 371,
  MaxIters = 374,       // 374-377
  StopOnIters = 375,
  StopOnHPix = 376,
  TroubleMode = 377,
  NoFarConvert = 378,
  RawCache = 381,
  TripodJiggle = 385,
  RelNearClip = 397,    // 397-404 relative perspective sizes
  RelFarClip = 398,
  RelTrksiz = 399,
  RelCamsiz = 401,
  RelObjsiz = 402,     // "Relative Object Size"
  NnModel = 405,
  NnBlipDensity = 406,
  NnMinAmplitude = 407,
  NnMinContrast = 408,
  NnTileWidth = 409,
  NnTileHeight = 410,
  NnTilesPerBatch = 411,
  LiTracking = 416,
  ObjectColorPath = 423,
  ReadsInFlight = 434,
  FramesInFlight = 435,
  ShowViewportSpacing = 447,
  BurnWhat = 476,
  BurnCamera = 478,
  BurnPerspective = 479,
  BurnPreview = 480,
  BurnSaveSeq = 481,
  GscreenOverlayAlpha = 490,
  SmallVertexSize = 491,
  KeepWorldSize = 492,
};
}  // namespace PrefId

// Colour numbers of the colour-list preference.
namespace PrefColorId {
enum : int {
  ExtraPoints = 16,
  NewCamera = 34,
  ObjectMesh = 35,
  Shadow = 84,
  PerspAmbient = 298,
};
}
