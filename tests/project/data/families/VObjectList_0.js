var G_pageIndex = 0;
var G_objectList = new Array(75);
function VscreenInit()
{
G_objectList[0] =
{
objType:"", objName:"V_1", 
x:10, y:40, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:2,
device:[0x00000000004D, 0x00000000004D],
modName:["GAIN___0", "GAIN___0"],
modType:[0, 0],
modNum:[3, 3],
channel:[1, 2],
aux:[0, 0],
param:[0, 0],
max:12000, min:-100000, step:10,
nonControl:false,
uimax:6000, uimin:-100000, uistep:100, unit:"dB", showunit:true, precision:3
};
G_objectList[1] =
{
objType:"", objName:"V_2", 
x:80, y:40, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:2,
device:[0x00000000004D, 0x00000000004D],
modName:["GAIN___0", "GAIN___0"],
modType:[0, 0],
modNum:[3, 3],
channel:[1, 2],
aux:[0, 0],
param:[0, 0],
max:12000, min:-100000, step:10,
nonControl:false,
uimax:6000, uimin:-100000, uistep:100, unit:"dB", showunit:true, precision:3,
objLEDColor:"", objLEDOffColor:""
};
G_objectList[2] =
{
objType:"", objName:"V_3", 
x:150, y:40, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:2,
device:[0x00000000004D, 0x00000000004D],
modName:["GAIN___0", "GAIN___0"],
modType:[0, 0],
modNum:[3, 3],
channel:[1, 2],
aux:[0, 0],
param:[0, 0],
max:12000, min:-100000, step:10,
nonControl:false,
uimax:6000, uimin:-100000, uistep:100, unit:"dB", showunit:true, precision:3
};
G_objectList[3] =
{
objType:"Led", objName:"V_4", 
x:220, y:40, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:2,
device:[0x00000000004D, 0x00000000004D],
modName:["GAIN___0", "GAIN___0"],
modType:[0, 0],
modNum:[3, 3],
channel:[1, 2],
aux:[0, 0],
param:[0, 0],
max:12000, min:-100000, step:10,
nonControl:false,
uimax:6000, uimin:-100000, uistep:100, unit:"dB", showunit:true, precision:3,
reverse:false, threshold:0, ledColor:""

};
G_objectList[4] =
{
objType:"PresetButton", objName:"V_6", 
x:360, y:40, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:2,
device:[0x00000000004D, 0x00000000004D],
modName:["GAIN___0", "GAIN___0"],
modType:[0, 0],
modNum:[3, 3],
channel:[1, 2],
aux:[0, 0],
param:[0, 0],
max:12000, min:-100000, step:10,
nonControl:false,
uimax:6000, uimin:-100000, uistep:100, unit:"dB", showunit:true, precision:3,
presetID:1000, presetNameString:""

};
G_objectList[5] =
{
objType:"TextBox", objName:"V_13", 
x:850, y:40, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:2,
device:[0x00000000004D, 0x00000000004D],
modName:["GAIN___0", "GAIN___0"],
modType:[0, 0],
modNum:[3, 3],
channel:[1, 2],
aux:[0, 0],
param:[0, 0],
max:12000, min:-100000, step:10,
nonControl:false,
uimax:6000, uimin:-100000, uistep:100, unit:"dB", showunit:true, precision:3
};
G_objectList[6] =
{
objType:"", objName:"V_16", 
x:10, y:90, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0xAFF000500000FA1],
modName:[""],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:false,
uimax:100, uimin:0, uistep:5, unit:"", showunit:true, precision:0
};
G_objectList[7] =
{
objType:"", objName:"V_17", 
x:80, y:90, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0xAFF000500000FA1],
modName:[""],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:false,
uimax:100, uimin:0, uistep:5, unit:"", showunit:true, precision:0,
objLEDColor:"", objLEDOffColor:""
};
G_objectList[8] =
{
objType:"", objName:"V_18", 
x:150, y:90, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0xAFF000500000FA1],
modName:[""],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:false,
uimax:100, uimin:0, uistep:5, unit:"", showunit:true, precision:0
};
G_objectList[9] =
{
objType:"Led", objName:"V_19", 
x:220, y:90, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0xAFF000500000FA1],
modName:[""],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:false,
uimax:100, uimin:0, uistep:5, unit:"", showunit:true, precision:0,
reverse:false, threshold:0, ledColor:""

};
G_objectList[10] =
{
objType:"PresetButton", objName:"V_21", 
x:360, y:90, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0xAFF000500000FA1],
modName:[""],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:false,
uimax:100, uimin:0, uistep:5, unit:"", showunit:true, precision:0,
presetID:1000, presetNameString:""

};
G_objectList[11] =
{
objType:"TextBox", objName:"V_28", 
x:850, y:90, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0xAFF000500000FA1],
modName:[""],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:false,
uimax:100, uimin:0, uistep:5, unit:"", showunit:true, precision:0
};
G_objectList[12] =
{
objType:"", objName:"V_31", 
x:10, y:140, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0xF0000000A000006],
modName:[""],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:false,
uimax:10, uimin:-10, uistep:2147483647, unit:"", showunit:true, precision:0
};
G_objectList[13] =
{
objType:"", objName:"V_32", 
x:80, y:140, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0xF0000000A000006],
modName:[""],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:false,
uimax:10, uimin:-10, uistep:2147483647, unit:"", showunit:true, precision:0,
objLEDColor:"", objLEDOffColor:""
};
G_objectList[14] =
{
objType:"", objName:"V_33", 
x:150, y:140, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0xF0000000A000006],
modName:[""],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:false,
uimax:10, uimin:-10, uistep:2147483647, unit:"", showunit:true, precision:0
};
G_objectList[15] =
{
objType:"Led", objName:"V_34", 
x:220, y:140, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0xF0000000A000006],
modName:[""],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:false,
uimax:10, uimin:-10, uistep:2147483647, unit:"", showunit:true, precision:0,
reverse:false, threshold:0, ledColor:""

};
G_objectList[16] =
{
objType:"PresetButton", objName:"V_36", 
x:360, y:140, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0xF0000000A000006],
modName:[""],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:false,
uimax:10, uimin:-10, uistep:2147483647, unit:"", showunit:true, precision:0,
presetID:1000, presetNameString:""

};
G_objectList[17] =
{
objType:"TextBox", objName:"V_43", 
x:850, y:140, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0xF0000000A000006],
modName:[""],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:false,
uimax:10, uimin:-10, uistep:2147483647, unit:"", showunit:true, precision:0
};
G_objectList[18] =
{
objType:"", objName:"V_46", 
x:10, y:190, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0xF00000000000000],
modName:[""],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:false,
uimax:50, uimin:0, uistep:2147483647, unit:"", showunit:true, precision:0
};
G_objectList[19] =
{
objType:"", objName:"V_47", 
x:80, y:190, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0xF00000000000000],
modName:[""],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:false,
uimax:50, uimin:0, uistep:2147483647, unit:"", showunit:true, precision:0,
objLEDColor:"", objLEDOffColor:""
};
G_objectList[20] =
{
objType:"", objName:"V_48", 
x:150, y:190, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0xF00000000000000],
modName:[""],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:false,
uimax:50, uimin:0, uistep:2147483647, unit:"", showunit:true, precision:0
};
G_objectList[21] =
{
objType:"Led", objName:"V_49", 
x:220, y:190, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0xF00000000000000],
modName:[""],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:false,
uimax:50, uimin:0, uistep:2147483647, unit:"", showunit:true, precision:0,
reverse:false, threshold:0, ledColor:""

};
G_objectList[22] =
{
objType:"PresetButton", objName:"V_51", 
x:360, y:190, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0xF00000000000000],
modName:[""],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:false,
uimax:50, uimin:0, uistep:2147483647, unit:"", showunit:true, precision:0,
presetID:1000, presetNameString:""

};
G_objectList[23] =
{
objType:"TextBox", objName:"V_58", 
x:850, y:190, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0xF00000000000000],
modName:[""],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:false,
uimax:50, uimin:0, uistep:2147483647, unit:"", showunit:true, precision:0
};
G_objectList[24] =
{
objType:"", objName:"V_61", 
x:10, y:240, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0x000000000063],
modName:["AW_GAIN"],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:true,
uimax:12000, uimin:-100000, uistep:10, unit:"dB", showunit:true, precision:3
};
G_objectList[25] =
{
objType:"", objName:"V_62", 
x:80, y:240, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0x000000000063],
modName:["AW_GAIN"],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:true,
uimax:12000, uimin:-100000, uistep:10, unit:"dB", showunit:true, precision:3,
objLEDColor:"", objLEDOffColor:""
};
G_objectList[26] =
{
objType:"", objName:"V_63", 
x:150, y:240, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0x000000000063],
modName:["AW_GAIN"],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:true,
uimax:12000, uimin:-100000, uistep:10, unit:"dB", showunit:true, precision:3
};
G_objectList[27] =
{
objType:"Led", objName:"V_64", 
x:220, y:240, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0x000000000063],
modName:["AW_GAIN"],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:true,
uimax:12000, uimin:-100000, uistep:10, unit:"dB", showunit:true, precision:3,
reverse:false, threshold:0, ledColor:""

};
G_objectList[28] =
{
objType:"PresetButton", objName:"V_66", 
x:360, y:240, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0x000000000063],
modName:["AW_GAIN"],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:true,
uimax:12000, uimin:-100000, uistep:10, unit:"dB", showunit:true, precision:3,
presetID:1000, presetNameString:""

};
G_objectList[29] =
{
objType:"TextBox", objName:"V_73", 
x:850, y:240, width:60, height:40,
fontSize:15, objColor:"black", borderColor:"darkslategrey", textColor:"white",
numParam:1,
device:[0x000000000063],
modName:["AW_GAIN"],
modType:[0],
modNum:[0],
channel:[0],
aux:[0],
param:[0],
nonControl:true,
uimax:12000, uimin:-100000, uistep:10, unit:"dB", showunit:true, precision:3
};
VobjectListInit();
}
