System
{
	Texture fx/spark.png
	Count 60
	Speed 2
	SpeedVar 1
	Life 0.8
	LifeVar 0.6
	Pitch 60
	PitchVar 60
	YawVar 360
	Size 0.12
	SizeVar 0.06
	SizeGrowth -0.08
	BlendDst One
	KeyCount 3
	Key0 RGBA(255,244,200,255)
	Key1 RGBA(255,150,40,220)
	Key2 RGBA(200,40,0,0)
	Emitter Sphere
	{
		Radius 0.05
		Width 0.1
	}
	Force Acc
	{
		Acc 0 -4 0
	}
}
